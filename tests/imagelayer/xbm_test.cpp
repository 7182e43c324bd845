/*
 * Tests the XBM reader, writer and describer end to end through files in a temporary folder.
 * Picture and Art turn rows of '#' and '.' into a top-down 1-bit bitmap and back, so each case can
 * state pixels as text. Writer tests compare the exact file text. Reader tests cover the
 * declaration grammar, long arrays in many notations and hostile bytes. Two global counters,
 * XbmBytesScannedAhead and CTokenStream::TotalBytesMoved, are read before and after each read, and
 * the difference shows how much parallel scanning or buffer copying that read did.
 */
#include "imagelayer/formats/xbm.h"

#include "imagelayer/formats/c_source.h"

#include "base/files/file_access.h"

#include "imagelayer/image_file.h"
#include "imagelayer/image_info.h"
#include "imagelayer/image_type.h"

#include "tests/support/temp_folder.h"
#include "tests/support/image_path_writers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <random>

namespace {

const RgbQuad kWhite = MakeRgbQuad(255, 255, 255);
// An RgbQuad of zero is black; Art counts only pixels exactly equal to this as '#'.
const RgbQuad kBlack = 0;

// 1-bit top-down image from rows of '#' (index 1) and '.' (index 0).
ImageBitmap Picture(const std::vector<std::string>& rows, std::vector<RgbQuad> table = {kWhite, kBlack})
{
    // Width comes from rows[0], so rows must be non-empty and of equal length. Bits are stored
    // most significant first: x = 9 sets 0x40 in byte 1. Every pixel not marked '#' keeps index 0.
    ImageBitmap b = ImageBitmap::Create(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), 1, true, table);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#') b.Row(static_cast<int>(y))[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return b;
}

// The picture as rows of '#' (black) and '.' (white).
std::vector<std::string> Art(const ImageBitmap& b)
{
    std::vector<std::string> rows;
    for (int y = 0; y < b.Height(); ++y) {
        std::string row;
        // Any colour other than exact black, including a colour from an unusual table, shows as
        // '.'.
        for (int x = 0; x < b.Width(); ++x) row += GetPixelColor(b, x, y) == kBlack ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// Each wide character is cut to a char, which keeps ASCII error text readable in failure messages.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

std::string Format(const char* format, long long v)
{
    char text[64];
    // Output longer than 63 characters is truncated by snprintf; the notations used here stay far
    // shorter.
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// The values the tokens alone give an array of values, signs, commas and comments: every
// Integer token between the braces. None when another token (a real number, say) would drop
// the array.
std::optional<std::vector<unsigned>> TokenValues(const std::filesystem::path& path)
{
    // The stream starts at the file's beginning, so every token before the first '{' (defines,
    // type and name) is skipped. Signs count as punctuation and are passed over, so "-1" yields 1.
    // The loop also ends if the tokens run out before a '}'.
    FilePtr file(std::fopen(path.string().c_str(), "rb"));
    CTokenStream tokens(file.get());
    CToken token;
    while (tokens.Next(token) && !token.IsPunctuation('{')) {}
    std::vector<unsigned> values;
    while (tokens.Next(token) && !token.IsPunctuation('}')) {
        // The value is cast to unsigned here; callers mask it to 8 or 16 bits.
        if (token.kind == CTokenKind::Integer) values.push_back(static_cast<unsigned>(token.value));
        else if (token.kind != CTokenKind::Punctuation) return std::nullopt;
    }
    return values;
}

// An XBM file of `count` values, the i-th written as notation(i).
std::string ArrayFile(int width, int height, bool shorts, size_t count, const std::function<std::string(size_t)>& notation)
{
    // The array is always named n_bits, with n_width and n_height defines. Each value but the last
    // is followed by a comma, and the last by the closing brace.
    std::string text = "#define n_width " + std::to_string(width) + "\n#define n_height " + std::to_string(height) +
                       (shorts ? "\nstatic short n_bits[] = {\n" : "\nstatic unsigned char n_bits[] = {\n");
    for (size_t i = 0; i < count; ++i) text += notation(i) + (i + 1 < count ? "," : "\n};\n");
    return text;
}

// Reads `text` and the same values written plainly in hexadecimal, as the tokens read them; the
// two images must be alike. Returns the bytes scanned ahead while reading `text`.
uint64_t ExpectReadAsItsTokens(const TempFolder& folder, const std::string& name, int width, int height, bool shorts,
                               const std::string& text)
{
    // The same file name is rewritten on every call, so each case overwrites the previous one.
    const std::wstring path = folder.Write("n.xbm", text);
    const std::optional<std::vector<unsigned>> values = TokenValues(folder.Path("n.xbm"));
    EXPECT_TRUE(values) << name;
    // Without token values there is nothing to compare against; zero scanned bytes is returned
    // after the failed expectation.
    if (!values) return 0;
    // Masking keeps only the low 8 or 16 bits, the bits an element of that type can hold. For
    // example, a token value of 0x1ABCD written into a short array becomes 0xabcd.
    const std::wstring plainPath = folder.Write("plain.xbm", ArrayFile(width, height, shorts, values->size(), [&](size_t i) {
        return Format(shorts ? " 0x%04x" : " 0x%02x", (*values)[i] & (shorts ? 0xFFFF : 0xFF));
    }));
    ImageBitmap image, plain;
    ErrorText error;
    // The counter is cumulative across reads, so only the difference around the first read is
    // attributed to `text`.
    const uint64_t scannedBefore = XbmBytesScannedAhead();
    EXPECT_EQ(ReadXbmImage(path.c_str(), image, error), 1) << name << ": " << Narrow(error);
    const uint64_t scanned = XbmBytesScannedAhead() - scannedBefore;
    EXPECT_EQ(ReadXbmImage(plainPath.c_str(), plain, error), 1) << name << ": " << Narrow(error);
    EXPECT_EQ(Art(image), Art(plain)) << name;
    return scanned;
}

}  // namespace

TEST(WriteXbmImage, WritesTheExactLayout)
{
    TempFolder folder;
    ErrorText error;
    // Only pixel (0,0) is black. In the file, the leftmost pixel is the lowest bit, so the first
    // byte is 0x01 even though the bitmap holds 0x80.
    ImageBitmap image = Picture({"#...............", "................"});
    // The variable names in the file come from the file name's stem: "pic".
    ASSERT_EQ(WriteXbmImage(folder.WidePath("pic.xbm").c_str(), image, error), 1) << error;
    EXPECT_EQ(ReadText(folder.Path("pic.xbm")),
              "#define pic_width 16\n#define pic_height 2\nstatic unsigned char pic_bits[] = {\n"
              " 0x01, 0x00, 0x00, 0x00\n};\n");

    // Ten values to a line, each full line ending in ", " before its line feed.
    ASSERT_EQ(WriteXbmImage(folder.WidePath("wide.xbm").c_str(), Picture({std::string(88, '#')}), error), 1);
    // 88 pixels give 11 bytes: ten on the first line, then the eleventh alone before the closing
    // brace.
    EXPECT_EQ(ReadText(folder.Path("wide.xbm")),
              "#define wide_width 88\n#define wide_height 1\nstatic unsigned char wide_bits[] = {\n"
              " 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, \n 0xFF\n};\n");
}

TEST(WriteXbmImage, SetBitsAreTheDarkerEntryAndMissingEntriesShowBlack)
{
    struct Case { std::vector<RgbQuad> table; const char* values; };
    // The first row has index 1 at x = 0 and index 0 elsewhere; the second row is all index 0.
    // Whichever entry is darker is written as a set bit. With {black, white}, index 0 is dark, so
    // the first byte is 0xFE and the second 0xFF. The grey cases show that 127 counts as dark and
    // 128 as light.
    const Case cases[] = {
        {{kWhite, kBlack}, "0x01, 0x00"},
        {{kBlack, kWhite}, "0xFE, 0xFF"},  // inverted
        {{MakeRgbQuad(255, 0, 0), MakeRgbQuad(0, 255, 0)}, "0x01, 0x00"},  // equally bright: as stored
        // A one-colour image with a one-entry table, as opening makes it: it reads back as it
        // looked, and the missing entry as black.
        {{kBlack}, "0xFF, 0xFF"},
        {{kWhite}, "0x01, 0x00"},
        {{MakeRgbQuad(127, 127, 127)}, "0xFF, 0xFF"},
        {{MakeRgbQuad(128, 128, 128)}, "0x01, 0x00"},
        {{}, "0xFF, 0xFF"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        ErrorText error;
        ASSERT_EQ(WriteXbmImage(folder.WidePath("t.xbm").c_str(), Picture({"#.......", "........"}, c.table), error), 1);
        // Only the value list is matched, not the whole text, so the names and defines don't
        // matter here.
        EXPECT_NE(ReadText(folder.Path("t.xbm")).find(c.values), std::string::npos) << c.values << "\n" << ReadText(folder.Path("t.xbm"));
    }
    ErrorText error;
    // Every pixel uses the sole black entry, so it is written as set bits and reads back black.
    ASSERT_EQ(WriteXbmImage(folder.WidePath("black.xbm").c_str(), Picture({"...", "..."}, {kBlack}), error), 1);
    ImageBitmap back;
    ASSERT_EQ(ReadXbmImage(folder.WidePath("black.xbm").c_str(), back, error), 1);
    EXPECT_EQ(Art(back), (std::vector<std::string>{"###", "###"}));
}

TEST(WriteXbmImage, NineWideRowTakesTwoBytesWithPaddingAsStored)
{
    TempFolder folder;
    ImageBitmap image = Picture({"#.......#"});
    // Byte 1 now holds x = 8 (0x80) and a bit at x = 15 (0x01). Reversed into XBM order, this is
    // still 0x81, which shows padding bits are written as they are.
    image.Row(0)[1] |= 0x01;  // a padding bit beyond the width
    ErrorText error;
    ASSERT_EQ(WriteXbmImage(folder.WidePath("n.xbm").c_str(), image, error), 1);
    EXPECT_NE(ReadText(folder.Path("n.xbm")).find("{\n 0x01, 0x81\n};"), std::string::npos) << ReadText(folder.Path("n.xbm"));
}

TEST(WriteXbmImage, RefusesMoreThanOneBitAndLeavesNoFile)
{
    TempFolder folder;
    ErrorText error;
    const std::wstring path = folder.WidePath("c.xbm");
    // A 24-bit image is refused before any file is created; the error text is compared verbatim.
    EXPECT_EQ(WriteXbmImage(path.c_str(), ImageBitmap::Create(4, 4, 24, false), error), 0);
    EXPECT_EQ(error, L"too many colours for XPM (black and white only). Image file " + path + L" is not saved");
    EXPECT_FALSE(std::filesystem::exists(folder.Path("c.xbm")));

    const std::wstring folderPath = folder.WidePath("");
    // Opening a directory for writing fails, and the system's reason follows a blank line in the
    // error.
    EXPECT_EQ(WriteXbmImage(folderPath.c_str(), Picture({"#"}), error), 0);
    EXPECT_EQ(error, L"failed to open " + folderPath + L" for writing; image is not saved\n\nIs a directory");
}

TEST(XbmImage, RoundTripKeepsEveryPixel)
{
    // The fixed seed makes the random rows the same on every run. The widths sit on and around the
    // 8-bit and 32-bit boundaries, where padding changes.
    std::mt19937 random(7);
    for (int width : {1, 8, 9, 31, 33}) {
        std::vector<std::string> rows(5, std::string(static_cast<size_t>(width), '.'));
        for (auto& row : rows)
            for (auto& c : row) c = random() & 1 ? '#' : '.';
        TempFolder folder;
        ErrorText error;
        ASSERT_EQ(WriteXbmImage(folder.WidePath("r.xbm").c_str(), Picture(rows), error), 1);
        ImageBitmap back;
        ASSERT_EQ(ReadXbmImage(folder.WidePath("r.xbm").c_str(), back, error), 1) << error;
        // Whatever was written, reading gives a top-down 1-bit image with a white-then-black
        // table.
        EXPECT_EQ(back.BitCount(), 1);
        EXPECT_TRUE(back.IsTopDown());
        EXPECT_EQ(back.ColorTable(), (std::vector<RgbQuad>{kWhite, kBlack}));
        EXPECT_EQ(Art(back), rows) << width;
    }
}

TEST(ReadXbmImage, Grammar)
{
    const std::string sizes = "#define i_width 9\n#define i_height 2\n";
    struct Case { const char* name; std::string file; std::vector<std::string> art; };  // empty art: failure
    // With a width of 9, a char array uses 2 bytes a row and a short array uses 1 short a row. In
    // shorts, 0x0100 is bit 8, the ninth pixel. In the octal case, 012 is 0b1010, giving ".#.#",
    // and "09" yields 0 because the leading zero makes the 9 end the value. In the sign case, "-
    // 3" reads as 3 and fills two pixels.
    const std::vector<Case> cases = {
        {"X11 char array", sizes + "static unsigned char i_bits[] = { 0x01, 0x01, 0x80, 0x00 };",
         {"#.......#", ".......#."}},
        {"X10 short array: 0x0001 leftmost, 0x0100 ninth", sizes + "static short i_bits[] = { 0x0001, 0x0100 };",
         {"#........", "........#"}},
        {"short int", sizes + "static unsigned short int i_bits[] = { 0x0001, 0x0100 };",
         {"#........", "........#"}},
        {"suffix of a size define ignores case", "#define i_WIDTH 9\n#define i_Height 2\nstatic char i_bits[] = {1,1,1,1};",
         {"#.......#", "#.......#"}},
        {"suffix of the array does not", sizes + "static char i_BITS[] = {1,1,1,1};", {}},
        {"array before the defines", "static char i_bits[] = {1,1,1,1};\n" + sizes, {}},
        {"size 0 or not a number, then a later define", "#define a_width 0\n#define b_width x\n" + sizes +
         "static char i_bits[] = {1,1,1,1};", {"#.......#", "#.......#"}},
        {"no element type", sizes + "static i_bits[] = {1,1,1,1};", {}},
        {"no array", sizes, {}},
        {"unfilled bytes are white", sizes + "static char i_bits[] = {0xFF};", {"########.", "........."}},
        {"a later array replaces the first", sizes + "static char a_bits[] = {0xFF, 0xFF, 0xFF, 0xFF};"
         " static b_bits[] = {0x02};", {".#.......", "........."}},
        {"a string drops the array", sizes + "static char i_bits[] = {1, \"s\" 1, 1, 1};", {}},
        {"comments and hot spot", "/* x */" + sizes + "#define i_x_hot 1\nstatic unsigned char i_bits[] = {\n"
         "  0x01, /* a */ 0x01, // b\n 0x01, 0x01 };", {"#.......#", "#.......#"}},
        {"decimal and octal values, a comment right after one, and 09 read as \"%i\" reads it",
         sizes + "static char i_bits[] = {2, 01/* c */, 012, 09};", {".#......#", ".#.#....."}},
        {"a sign is punctuation the reader passes over", sizes + "static char i_bits[] = {-1, +0x01, - 3, -/**/1};",
         {"#.......#", "##......#"}},
        {"a decimal beyond int is no integer: it drops the array", sizes + "static char i_bits[] = {1, 2147483648, 1, 1};", {}},
        {"so is an octal one", sizes + "static char i_bits[] = {1, 040000000000, 1, 1};", {}},
        {"an Error token ends the reading, keeping what was filled",
         sizes + "static char i_bits[] = {1, 1, 1x};", {"#.......#", "........."}},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        const std::wstring path = folder.Write("g.xbm", c.file);
        ImageBitmap image;
        // The error starts as "old", so a failing read must replace it with the exact message
        // checked below.
        ErrorText error = L"old";
        const int result = ReadXbmImage(path.c_str(), image, error);
        // An empty expected art marks a case that must fail, leaving the image empty.
        if (c.art.empty()) {
            EXPECT_EQ(result, 0) << c.name;
            EXPECT_TRUE(image.IsEmpty()) << c.name;
            EXPECT_EQ(error, L"an error occurred while reading " + path) << c.name;
        } else {
            ASSERT_EQ(result, 1) << c.name << ": " << std::string(error.begin(), error.end());
            EXPECT_EQ(Art(image), c.art) << c.name;
        }
    }
}

// Arrays far longer than the reader's buffer, written in every way a value can be: whatever the
// reader takes in bulk and what it reads token by token must give the same pixels, also where a
// value is cut by the end of the buffer.
TEST(ReadXbmImage, LongArraysReadAlikeInAnyNotation)
{
    std::mt19937 random(3);
    // ceil(1001 / 8) = 126 bytes a row, which leaves 7 padding bits that expectedArt drops.
    const int width = 1001, height = 400;  // 126 bytes a row, 63 shorts
    std::vector<uint8_t> bytes(126 * height);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    // Rebuilds the pixels from the first `filled` bytes, lowest bit leftmost. Byte 127, for
    // example, maps to row 1 at x = 8 to 15. Bytes never filled stay white.
    auto expectedArt = [&](size_t filled) {
        std::vector<std::string> art(height, std::string(width, '.'));
        for (size_t i = 0; i < filled; ++i)
            for (int bit = 0; bit < 8; ++bit) {
                const size_t x = (i % 126) * 8 + static_cast<size_t>(bit);
                if (x < width && (bytes[i] >> bit & 1)) art[i / 126][x] = '#';
            }
        return art;
    };
    const std::string sizes = "#define l_width 1001\n#define l_height 400\n";
    // `errorAt` inserts "0x1Fg" before value errorAt, which gives an Error token so reading stops
    // with the earlier bytes filled. `extra` appends values past the image's end.
    auto file = [&](bool shorts, auto notation, size_t errorAt, size_t extra = 0) {
        std::string text = sizes + (shorts ? "static short l_bits[] = {" : "static char l_bits[] = {");
        const size_t step = shorts ? 2 : 1;
        for (size_t i = 0; i < bytes.size(); i += step) {
            if (i == errorAt) text += "0x1Fg, ";
            // A short takes two consecutive bytes little-endian, so the first byte's bits come
            // before the second byte's in the row.
            const unsigned value = shorts ? bytes[i] | bytes[i + 1] << 8 : bytes[i];
            text += notation(value, i / step) + (i + step < bytes.size() ? "," : "");
        }
        for (size_t i = 0; i < extra; ++i) text += ", 0xFF";
        return text + "};\n";
    };
    auto format = [](const char* f, unsigned v) {
        char text[32];
        std::snprintf(text, sizeof text, f, v);
        return std::string(text);
    };
    auto plain = [&](unsigned v, size_t) { return format(" 0x%02x", v); };
    auto decimal = [&](unsigned v, size_t) { return format(" %u", v); };
    auto mixed = [&](unsigned v, size_t i) {
        switch (i % 9) {
        case 0: return format("\n\t0X%X", v);
        case 1: return format(" %u", v);
        case 2: return format("/* c */0x%x ", v);
        // The line comment runs to the line feed, so the next value starts on a fresh line.
        case 3: return format("0x%08x", v) + " // note\n";
        case 4: return format(" 0%o", v);
        // Many leading zeros make the token long without changing its value.
        case 5: return format("\r\n  0x000000000000%04x", v);
        case 6: return format("0x1%08x", v);  // beyond 32 bits: the low 32 count
        default: return format(" 0x%x  ", v);
        }
    };
    TempFolder folder;
    // No array index reaches SIZE_MAX, so `none` never inserts an error.
    const size_t none = SIZE_MAX;
    struct Case { const char* name; std::string text; size_t filled; };
    const Case cases[] = {
        {"chars", file(false, plain, none), bytes.size()},
        {"shorts", file(true, plain, none), bytes.size()},
        {"chars, mixed", file(false, mixed, none), bytes.size()},
        {"shorts, mixed", file(true, mixed, none), bytes.size()},
        {"chars, decimal", file(false, decimal, none), bytes.size()},
        {"an Error token late in the array", file(false, plain, 40000), 40000},
        {"values beyond the image", file(false, plain, none, 100000), bytes.size()},
    };
    for (const Case& c : cases) {
        // Each text must exceed 196608 bytes, so every case crosses the reader's buffer several
        // times.
        ASSERT_GT(c.text.size(), size_t{3} << 16) << c.name;
        const std::wstring path = folder.Write("l.xbm", c.text);
        ImageBitmap image;
        ErrorText error;
        // The counter is global, so only the difference across this read is checked below.
        const uint64_t movedBefore = CTokenStream::TotalBytesMoved();
        ASSERT_EQ(ReadXbmImage(path.c_str(), image, error), 1) << c.name << ": " << Narrow(error);
        EXPECT_EQ(Art(image), expectedArt(c.filled)) << c.name;
        // Token by token or in bulk, the reader's buffer moves no more than the file holds.
        EXPECT_LE(CTokenStream::TotalBytesMoved() - movedBefore, c.text.size()) << c.name;
    }
}

// The shortest values there are, "1," for each 16-bit row, fill as many pixel bytes as the
// text has bytes: the parallel chunks must make room for that.
TEST(ReadXbmImage, DensestArrayFillsEveryRow)
{
    // Each row is 16 pixels, one short, written as "1,". That is two text bytes for two pixel
    // bytes, the densest ratio possible.
    const int height = 100000;
    std::string text = "#define d_width 16\n#define d_height " + std::to_string(height) + "\nstatic short d_bits[] = {";
    for (int y = 0; y < height; ++y) text += y + 1 < height ? "1," : "1};\n";
    TempFolder folder;
    const std::wstring path = folder.Write("d.xbm", text);
    ImageBitmap image;
    ErrorText error;
    ASSERT_EQ(ReadXbmImage(path.c_str(), image, error), 1) << Narrow(error);
    ASSERT_EQ(image.Height(), height);
    int blackRows = 0;
    // A value of 1 sets only the leftmost pixel, so each row must be black at x = 0 and not at x =
    // 1.
    for (int y = 0; y < height; ++y) blackRows += GetPixelColor(image, 0, y) == kBlack && GetPixelColor(image, 1, y) != kBlack;
    EXPECT_EQ(blackRows, height);
}

// Whatever notation a program writes its values in, the reader takes them in bulk, never
// leaving the fast path, with the pixels the tokens alone give.
TEST(ReadXbmImage, EveryNotationOfAValidArrayStaysOnTheFastPath)
{
    std::mt19937 random(11);
    // There are 2^17 random values; byte and word wrap the index, so any count of values can be
    // drawn from them.
    std::vector<unsigned> bytes(size_t{1} << 17);
    for (auto& b : bytes) b = static_cast<unsigned>(random());
    auto byte = [&](size_t i) { return static_cast<long long>(bytes[i % bytes.size()] & 0xFF); };
    auto word = [&](size_t i) { return static_cast<long long>(bytes[i % bytes.size()] & 0xFFFF); };
    struct Case { const char* name; bool shorts; std::function<std::string(size_t)> notation; };
    const Case cases[] = {
        {"signed char", false, [&](size_t i) { return Format(" %lld", byte(i) >= 128 ? byte(i) - 256 : byte(i)); }},
        {"signed short", true, [&](size_t i) { return Format(" %lld", word(i) >= 32768 ? word(i) - 65536 : word(i)); }},
        {"signs, blanks and comments", false, [&](size_t i) {
             // Each of the five forms puts a sign, blank, comment or doubled sign before the
             // value.
             const char* forms[] = {"+%lld", " - %lld", "-/* c */%lld", "\n--%lld", " -0x%llx"};
             return Format(forms[i % 5], byte(i));
         }},
        {"octal-looking decimals, 8 and 9 ending the value", false, [&](size_t i) {
             // " 0%lld" and " 09%lld" look octal, so an 8 or 9 among the digits ends the value
             // early. " 0%llo8" is a true octal followed by an 8 that ends it.
             return i % 3 == 0 ? Format(" 0%lld", byte(i)) : i % 3 == 1 ? Format(" 09%lld", byte(i)) : Format(" 0%llo8", byte(i));
         }},
        {"long decimals and octals", false, [&](size_t i) {
             // 0x7FFFFF00 plus a byte stays within int, so these remain Integer tokens; the octal
             // form has 22 leading zeros.
             return i % 2 ? Format(" %lld", 0x7FFFFF00 + byte(i)) : Format(" 0000000000000000000000%llo", byte(i));
         }},
    };
    // 2000 / 8 = 250 bytes a row; a short array holds half as many values.
    const int width = 2000, height = 500;  // 250 bytes a row
    TempFolder folder;
    for (const Case& c : cases) {
        // At least half the text must be scanned ahead, since only the first chunk is read in
        // order.
        const std::string text = ArrayFile(width, height, c.shorts, size_t{250} * height / (c.shorts ? 2 : 1), c.notation);
        // After the first chunk, taken in order, the rest of the array is scanned in parallel.
        EXPECT_GE(ExpectReadAsItsTokens(folder, c.name, width, height, c.shorts, text), text.size() / 2) << c.name;
    }
}

// Punctuation the fast path leaves to the tokens, however often it comes, costs no more
// scanning than the array's size: a chunk that held it is not scanned again, and where no chunk
// is ever taken whole in order, nothing is fanned out at all.
TEST(ReadXbmImage, DeclinedValuesCostNoRepeatedScans)
{
    struct Case { const char* name; size_t every; bool fansOut; };
    // A ';' after every 8th value prevents any chunk from being taken whole, so nothing should be
    // scanned ahead. A ';' after every 16000th value allows some chunks in bulk, so scanning
    // happens but stays within the file size.
    const Case cases[] = {{"every 8th value", 8, false}, {"every 16000th value", 16000, true}};
    // 4000 / 8 = 500 bytes a row, so 1250 rows give 625000 values.
    const int width = 4000, height = 1250;
    TempFolder folder;
    for (const Case& c : cases) {
        const std::string text = ArrayFile(width, height, false, size_t{500} * height, [&](size_t i) {
            // i * 37 % 256 cycles through every byte value, so the pixels vary from value to
            // value.
            return Format(i % c.every == c.every - 1 ? " 0x%02llx;" : " 0x%02llx", static_cast<long long>(i * 37 % 256));
        });
        const uint64_t scanned = ExpectReadAsItsTokens(folder, c.name, width, height, false, text);
        EXPECT_LE(scanned, c.fansOut ? text.size() : 0) << c.name;
        if (c.fansOut) {
            EXPECT_GT(scanned, 0u) << c.name;
        }
    }
}

TEST(ReadXbmImage, HostileFilesFailCleanly)
{
    TempFolder folder;
    const std::string sizes = "#define i_width 9\n#define i_height 2\n";
    const std::string good = sizes + "static unsigned char i_bits[] = { 0x01, 0x01, 0x80, 0x00 };\n";
    // The first four files declare sizes that overflow or are far too large; the fifth is raw
    // bytes, including a NUL and an unmatched quote.
    std::vector<std::string> files = {
        "#define i_width 2147483647\n#define i_height 2147483647\nstatic char i_bits[] = {1};",
        "#define i_width 0x7fffffff\n#define i_height 16\nstatic short i_bits[] = {1};",
        "#define i_width 99999999999999999999\n#define i_height 1\nstatic char i_bits[] = {1};",
        "#define i_width 200000\n#define i_height 200000\nstatic char i_bits[] = {1};",
        std::string("\0\xff\x80\"\\", 5),
    };
    // Every prefix of the good file, from empty to one byte short, is tried, and then each byte
    // XORed with 0xA5.
    for (size_t n = 0; n < good.size(); ++n) files.push_back(good.substr(0, n));  // every truncation
    for (size_t i = 0; i < good.size(); ++i) {                                     // byte flips
        std::string flipped = good;
        flipped[i] = static_cast<char>(flipped[i] ^ 0xA5);
        files.push_back(flipped);
    }
    for (const std::string& file : files) {
        const std::wstring path = folder.Write("h.xbm", file);
        ImageBitmap image;
        ErrorText error;
        // Either the read fails with an empty image and a message, or it succeeds with a 1-bit
        // image; both are accepted.
        if (!ReadXbmImage(path.c_str(), image, error)) {
            EXPECT_TRUE(image.IsEmpty());
            EXPECT_FALSE(error.empty());
        } else {
            EXPECT_EQ(image.BitCount(), 1);
        }
        // The result is ignored; the call only has to finish on every one of these inputs.
        DescribeXbmFile(path.c_str());
    }
    // The four oversized or overflowing declarations must all fail, each with the generic read
    // error.
    for (size_t i = 0; i < 4; ++i) {
        const std::wstring path = folder.Write("h.xbm", files[i]);
        ImageBitmap image;
        ErrorText error;
        EXPECT_EQ(ReadXbmImage(path.c_str(), image, error), 0) << i;
        EXPECT_EQ(error, L"an error occurred while reading " + path);
    }
    ImageBitmap image;
    ErrorText error;
    const std::wstring missing = folder.WidePath("missing.xbm");
    EXPECT_EQ(ReadXbmImage(missing.c_str(), image, error), 0);
    // A file that cannot be opened gives its own message rather than the read error.
    EXPECT_EQ(error, L"failed to open " + missing + L" for reading");
}

TEST(DescribeXbmFile, Reports)
{
    TempFolder folder;
    ErrorText error;
    ASSERT_EQ(WriteXbmImage(folder.WidePath("NAME.xbm").c_str(), Picture({"#..", "..#"}), error), 1);
    // The fields are joined by CRLF. Names come from the file's own declarations, and a char array
    // reports X11.
    EXPECT_EQ(DescribeXbmFile(folder.WidePath("NAME.xbm").c_str()),
              L"width x height: 3 x 2\r\nwidth variable: NAME_width\r\nheight variable: NAME_height\r\n"
              L"data variable: NAME_bits\r\nversion: X11\r\ncolors: BW\r\n");

    const std::string sizes = "#define a_width 3\n#define a_height 2\n";
    // The file ends right after "{": the header alone is enough for a report, and a short array
    // reports X10.
    const std::wstring x10 = folder.Write("x10.xbm", sizes + "static short b_bits[] = {");
    EXPECT_EQ(DescribeXbmFile(x10.c_str()),
              L"width x height: 3 x 2\r\nwidth variable: a_width\r\nheight variable: a_height\r\n"
              L"data variable: b_bits\r\nversion: X10\r\ncolors: BW\r\n");
    // An ignored token starts the declaration again: the name after it still counts.
    const std::wstring again = folder.Write("again.xbm", sizes + "static char ; c_bits[] = {");
    EXPECT_NE(DescribeXbmFile(again.c_str()).find(L"data variable: c_bits\r\nversion: X11"), std::wstring::npos);

    // "1x" gives an Error token and "[]" is cut off before "= {", so both report only an error.
    EXPECT_EQ(DescribeXbmFile(folder.Write("bad.xbm", sizes + "static char a_bits[] = 1x").c_str()), L"error in image\r\n");
    EXPECT_EQ(DescribeXbmFile(folder.Write("cut.xbm", sizes + "static char a_bits[]").c_str()), L"error in image\r\n");
    EXPECT_EQ(DescribeXbmFile(folder.WidePath("missing.xbm").c_str()), L"failed to open file\r\n");
}

TEST(XbmImage, LoadSaveAndDescribeThroughTheDispatchers)
{
    TempFolder folder;
    const std::wstring path = folder.WidePath("t.xbm");
    ImageBitmap picture = Picture({"#.", ".#"});
    ErrorText error;
    // SaveImageFile returns the ImageType value of the format it chose for the ".xbm" name.
    ASSERT_EQ(SaveImageFile(path.c_str(), picture, error), static_cast<int>(ImageType::Xbm)) << Narrow(error);
    ImageBitmap image;
    MaskBitmap mask;
    ASSERT_EQ(LoadImageFile(path.c_str(), image, mask, error), 1) << Narrow(error);
    EXPECT_EQ(Art(image), (std::vector<std::string>{"#.", ".#"}));
    // Loading an XBM leaves the mask empty.
    EXPECT_TRUE(mask.IsEmpty());
    EXPECT_NE(DescribeImageFile(path.c_str()).find(L"width variable: t_width\r\n"), std::wstring::npos);
}
