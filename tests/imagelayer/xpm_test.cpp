/*
 * Tests the XPM writer and reader from both sides: exact file text, code width, refusals, colour
 * order in large images, round trips, reader grammar, damaged files, allocation failures, colour
 * parsing, pixel codes and file descriptions. Small helpers turn rows of colours or '#'/'.' art
 * into 24-bit images and 1-bit masks, and read bitmaps back as colours. The writer keeps 5 bits
 * per channel, so expected colours are widened back as (c >> 3) * 255 / 31. RandomXpm writes a
 * random file together with its expected decoding, and ExpectReadAs compares the reader's result
 * with it byte for byte.
 */
#include "imagelayer/formats/xpm.h"

#include "imagelayer/formats/c_source.h"

#include "imagelayer/bitdepth.h"
#include "imagelayer/bitmap_utils.h"
#include "imagelayer/image_file.h"
#include "imagelayer/image_info.h"
#include "imagelayer/image_type.h"
#include "imagelayer/pixel_memory.h"

#include "tests/support/temp_folder.h"
#include "tests/support/image_path_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <sstream>

namespace {

// Colours are compared as returned by GetPixelColor, so expected values are built with MakeRgbQuad
// as well.
const RgbQuad kWhite = MakeRgbQuad(255, 255, 255);
const RgbQuad kRed = MakeRgbQuad(255, 0, 0);
const RgbQuad kBlue = MakeRgbQuad(0, 0, 255);

// A 24-bit image from rows of colours.
ImageBitmap Picture(const std::vector<std::vector<RgbQuad>>& rows)
{
    // rows[0] sets the width, and every row must be at least that long. Bytes go in blue, green,
    // red order.
    ImageBitmap b = ImageBitmap::Create(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), 24, false);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) {
            uint8_t* p = b.Row(static_cast<int>(y)) + 3 * x;
            p[0] = static_cast<uint8_t>(QuadBlue(rows[y][x]));
            p[1] = static_cast<uint8_t>(QuadGreen(rows[y][x]));
            p[2] = static_cast<uint8_t>(QuadRed(rows[y][x]));
        }
    return b;
}

// A 1-bit mask from rows of '#' (transparent) and '.'.
MaskBitmap Mask(const std::vector<std::string>& rows)
{
    // A '#' sets the bit. When read back, such a pixel gives mask colour 0 and a clear one gives
    // white, as the round-trip tests check.
    MaskBitmap m = CreateMaskBitmap(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), kWhite);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#') m.Row(static_cast<int>(y))[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return m;
}

// GetPixelColor resolves palette indices, so images of any depth compare by colour.
std::vector<std::vector<RgbQuad>> Colors(const ImageBitmap& b)
{
    std::vector<std::vector<RgbQuad>> rows(static_cast<size_t>(b.Height()));
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) rows[static_cast<size_t>(y)].push_back(GetPixelColor(b, x, y));
    return rows;
}

// n distinct colours in one row.
ImageBitmap ManyColors(int n)
{
    std::vector<RgbQuad> row;
    // Colour i puts its three 5-bit groups into multiples of 8, so all i below 32768 give distinct
    // colours, and 5-bit quantisation leaves them as they are. For example, i = 33 gives red 8,
    // green 8, blue 0.
    for (int i = 0; i < n; ++i) row.push_back(MakeRgbQuad((i & 31) * 8, ((i >> 5) & 31) * 8, ((i >> 10) & 31) * 8));
    return Picture({row});
}

std::string ValuesLine(const std::string& file)
{
    // The first string after "{\n \"" is the values line "width height colours chars-per-pixel"; +
    // 4 skips those four characters.
    const size_t start = file.find("{\n \"") + 4;
    return file.substr(start, file.find('"', start) - start);
}

// Each wide character is cut to one byte; this is used only for ASCII messages in failure output.
std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

}  // namespace

TEST(WriteXpmImage, WritesTheExactLayout)
{
    TempFolder folder;
    ErrorText error;
    // The array name is the file stem plus "_data". Red is the most frequent colour, so it gets
    // the first code, ' ', and blue gets '.'. The last pixel line ends without a comma.
    ASSERT_EQ(WriteXpmImage(folder.WidePath("pic.xpm").c_str(), Picture({{kRed, kRed, kBlue}}), MaskBitmap(), error), 1);
    EXPECT_EQ(ReadText(folder.Path("pic.xpm")),
              "/* XPM */\nstatic char *pic_data[] = {\n \"3 1 2 1\",\n \"  c #FF0000\",\n \". c #0000FF\",\n"
              " \"  .\" \n};\n");

    // Transparency: "None" takes the first code, the most frequent colour the next; pixels
    // under the mask still count with their colour. A 5-bit channel of 16 reads 16*255/31 = 131.
    const RgbQuad dim = MakeRgbQuad(16 << 3, 0, 0);
    // dim and blue each have three pixels, one of dim's under the mask. On this tie dim, which
    // appears first, takes '.', and blue takes '<'.
    ASSERT_EQ(WriteXpmImage(folder.WidePath("t.xpm").c_str(), Picture({{dim, dim, kBlue}, {dim, kBlue, kBlue}}),
                            Mask({"#..", "..#"}), error), 1);
    EXPECT_EQ(ReadText(folder.Path("t.xpm")),
              "/* XPM */\nstatic char *t_data[] = {\n \"3 2 3 1\",\n \"  c None\",\n \". c #830000\",\n"
              " \"< c #0000FF\",\n \" .<\",\n \".< \" \n};\n");
}

TEST(WriteXpmImage, CodeWidthFollowsTheColourCount)
{
    TempFolder folder;
    struct Case { int colors; bool transparent; const char* values; };
    // One character codes up to 92 colours. A 93rd code, whether a colour or "None", moves to two
    // characters, and 8464 = 92 * 92 still fits in two.
    const Case cases[] = {
        {92, false, "92 1 92 1"}, {93, false, "93 1 93 2"}, {92, true, "92 1 93 2"}, {8464, false, "8464 1 8464 2"},
    };
    for (const Case& c : cases) {
        ErrorText error;
        // Only the last pixel is transparent, and its colour still counts. With the mask this
        // makes 92 colours plus "None", which is 93 codes.
        MaskBitmap mask = c.transparent ? Mask({std::string(static_cast<size_t>(c.colors - 1), '.') + "#"}) : MaskBitmap();
        ASSERT_EQ(WriteXpmImage(folder.WidePath("n.xpm").c_str(), ManyColors(c.colors), mask, error), 1) << Narrow(error);
        const std::string file = ReadText(folder.Path("n.xpm"));
        EXPECT_EQ(ValuesLine(file), c.values);
        if (c.transparent) {
            // With two-character codes "None" takes "  ", and the next colour takes " .".
            EXPECT_NE(file.find(" \"   c None\",\n \" . c #"), std::string::npos);
        }
    }
}

TEST(WriteXpmImage, RefusalsLeaveNoFile)
{
    TempFolder folder;
    const std::wstring path = folder.WidePath("r.xpm");
    struct Case { ImageBitmap image; MaskBitmap mask; std::wstring error; };
    // A mask of 8 bits with a grey entry at index 1. Pixel 1 points at it, so the mask holds a
    // value that is neither fully on nor fully off.
    MaskBitmap grey = ImageBitmap::Create(2, 1, 8, true, {kWhite, MakeRgbQuad(128, 128, 128)});
    grey.Row(0)[1] = 1;
    // 8465 colours go over the limit. 8464 colours plus a transparent pixel need 8465 codes, so
    // they fail the same way.
    Case cases[] = {
        {ManyColors(2), std::move(grey),
         L"the XPM file format supports transparency, but not partial transparency. Cannot save " + path},
        {ManyColors(8465), MaskBitmap(),
         L"too many colors for XPM (8464 max, or 8463 and transparent color). Image file " + path + L" not saved"},
        {ManyColors(8464), Mask({std::string(8463, '.') + "#"}),
         L"too many colors for XPM (8464 max, or 8463 and transparent color). Image file " + path + L" not saved"},
        {ManyColors(3), Mask({"..#", "..."}), L"the mask does not have the size of the image. Cannot save " + path},
    };
    for (Case& c : cases) {
        // The error starts as "old", so each case checks that the message is replaced and not
        // appended to.
        ErrorText error = L"old";
        EXPECT_EQ(WriteXpmImage(path.c_str(), c.image, c.mask, error), 0);
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(std::filesystem::exists(folder.Path("r.xpm")));
    }
    ErrorText error;
    const std::wstring folderPath = folder.WidePath("");
    // A directory as the target fails on opening. The system's reason follows the message after a
    // blank line.
    EXPECT_EQ(WriteXpmImage(folderPath.c_str(), ManyColors(2), MaskBitmap(), error), 0);
    EXPECT_EQ(error, L"failed to save " + folderPath + L"s. Image is not saved\n\nIs a directory");
}

// An image many bands and line batches large: colour lines in order of count, equal counts in
// order of first appearance (some only in the bottom rows), and every pixel and mask bit back.
TEST(WriteXpmImage, LargeImagesKeepTheColourOrderAndEveryPixel)
{
    // That is 2,160,000 pixels, so colour counting and pixel output have to span many internal
    // batches.
    const int width = 1200, height = 1800;
    std::mt19937 random(4);
    auto colorOf = [](int i) { return MakeRgbQuad((i & 31) * 8, ((i >> 5) & 31) * 8, ((i >> 10) & 31) * 8); };
    std::vector<std::vector<RgbQuad>> rows(height, std::vector<RgbQuad>(width));
    std::vector<std::string> maskRows(height, std::string(width, '.'));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Skewed counts over 300 colours; colours 300 to 339 only in the last rows, 50 pixels each.
            const int i = y >= height - 20 && x < 100 ? 300 + (y - (height - 20)) * 2 + x / 50
                                                      : static_cast<int>(random() % 300 * (random() % 300) / 300);
            rows[y][x] = colorOf(i);
            // About one pixel in eleven is transparent. Its colour is still counted, as the writer
            // does.
            if (random() % 11 == 0) maskRows[y][x] = '#';
        }

    // Expected colour order: counts at 5 bits per channel, stable by first appearance.
    std::vector<RgbQuad> order;
    std::map<RgbQuad, int> counts;
    for (const auto& row : rows)
        for (RgbQuad c : row)
            if (counts[c]++ == 0) order.push_back(c);
    // stable_sort keeps first-appearance order among equal counts, which is the order the writer
    // must use. All colours are multiples of 8, so 5-bit quantisation merges none.
    std::stable_sort(order.begin(), order.end(), [&](RgbQuad a, RgbQuad b) { return counts[a] > counts[b]; });

    TempFolder folder;
    ErrorText error;
    ASSERT_EQ(WriteXpmImage(folder.WidePath("big.xpm").c_str(), Picture(rows), Mask(maskRows), error), 1) << Narrow(error);
    std::vector<std::string> expected, written;
    for (RgbQuad c : order) {
        char hex[8];
        auto wide = [](int channel) { return (channel >> 3) * 255 / 31; };
        std::snprintf(hex, sizeof hex, "%02X%02X%02X", wide(QuadRed(c)), wide(QuadGreen(c)), wide(QuadBlue(c)));
        expected.push_back(hex);
    }
    std::istringstream lines(ReadText(folder.Path("big.xpm")));
    std::string line;
    for (int skip = 0; skip < 4; ++skip) std::getline(lines, line);  // up to the "None" line
    EXPECT_EQ(line, " \"   c None\",");
    while (written.size() < expected.size() && std::getline(lines, line)) written.push_back(line.substr(8, 6));
    EXPECT_EQ(written, expected);

    ImageBitmap image;
    MaskBitmap mask;
    ASSERT_EQ(ReadXpmImage(folder.WidePath("big.xpm").c_str(), image, mask, error), 1) << Narrow(error);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool hidden = maskRows[y][x] == '#';
            const RgbQuad c = rows[y][x];
            auto wide = [](int channel) { return (channel >> 3) * 255 / 31; };
            const RgbQuad read = MakeRgbQuad(wide(QuadRed(c)), wide(QuadGreen(c)), wide(QuadBlue(c)));
            // Transparent pixels read as 0. Others read as the colour widened from 5 bits per
            // channel.
            ASSERT_EQ(GetPixelColor(image, x, y), hidden ? 0 : read) << x << "," << y;
            ASSERT_EQ(GetPixelColor(mask, x, y), hidden ? 0 : kWhite) << x << "," << y;
        }
}

TEST(XpmImage, RoundTripAtFiveBitsPerChannelWithTransparency)
{
    std::mt19937 random(11);
    // Random 24-bit palettes of 2 to 3000 entries. A 61x9 image has only 549 pixels, so a
    // 3000-entry palette is not all used.
    for (int colorsWanted : {2, 12, 200, 3000}) {
        const int width = 61, height = 9;
        std::vector<RgbQuad> palette;
        for (int i = 0; i < colorsWanted; ++i) palette.push_back(random() & 0xFFFFFF);
        std::vector<std::vector<RgbQuad>> rows(height);
        std::vector<std::string> maskRows(height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                rows[y].push_back(palette[random() % palette.size()]);
                maskRows[y] += random() % 7 == 0 ? '#' : '.';
            }
        TempFolder folder;
        ErrorText error;
        ASSERT_EQ(WriteXpmImage(folder.WidePath("r.xpm").c_str(), Picture(rows), Mask(maskRows), error), 1) << Narrow(error);
        ImageBitmap image;
        MaskBitmap mask;
        ASSERT_EQ(ReadXpmImage(folder.WidePath("r.xpm").c_str(), image, mask, error), 1) << Narrow(error);
        // A transparent pixel must give a mask back, not an empty one.
        ASSERT_FALSE(mask.IsEmpty());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool transparent = maskRows[y][x] == '#';
                EXPECT_EQ(GetPixelColor(mask, x, y), transparent ? 0u : kWhite);
                auto five = [](int c) { return (c >> 3) * 255 / 31; };
                const RgbQuad c = rows[y][x];
                const RgbQuad expected = transparent ? 0 : MakeRgbQuad(five(QuadRed(c)), five(QuadGreen(c)), five(QuadBlue(c)));
                ASSERT_EQ(GetPixelColor(image, x, y), expected) << x << "," << y;
            }
    }
}

TEST(ReadXpmImage, Grammar)
{
    auto xpm = [](const std::string& values, const std::vector<std::string>& strings) {
        // The last string is followed directly by "};" with no comma, and nothing precedes the
        // array line but the XPM comment.
        std::string f = "/* XPM */\nstatic char * a_xpm[] = {\n\"" + values + "\"";
        for (const auto& s : strings) f += ",\n\"" + s + "\"";
        return f + "};\n";
    };
    // none is a marker kept out of real colours by its high byte. The expected pixel becomes 0,
    // and the mask is expected to mark it.
    const RgbQuad green = MakeRgbQuad(0, 255, 0), none = 0xFF000000;  // `none`: black and transparent
    // bits is the expected depth of the result. An empty pixels list means the read must fail.
    struct Case { const char* name; std::string file; std::vector<std::vector<RgbQuad>> pixels; int bits = 0; };
    const std::vector<Case> cases = {
        {"names and # values", xpm("4 1 4 1", {"a c #FF0000", "b c red", "c c RED", "d c Red", "abcd"}),
         {{kRed, kRed, kRed, kRed}}, 1},
        {"c ends the scan, m holds until a c, other keys define black",
         xpm("3 1 3 1", {"a c #00FF00 m white", "b m white", "c s background", "abc"}),
         {{green, kWhite, 0}}, 4},
        {"twelve-digit colours keep the high byte of each channel",
         xpm("2 1 2 1", {"a c #1234567890AB", "b c #12345678", "ab"}),
         {{MakeRgbQuad(0x12, 0x56, 0x90), MakeRgbQuad(0x12, 0x34, 0x56)}}, 1},
        {"two characters per pixel, a longer row's tail ignored",
         xpm("2 2 2 2", {"a. c blue", "b. c yellow", "a.b.zzzz", "b.a."}),
         {{kBlue, MakeRgbQuad(255, 255, 0)}, {MakeRgbQuad(255, 255, 0), kBlue}}, 1},
        {"codes defined twice take the later definition", xpm("1 1 2 1", {"a c red", "a c blue", "a"}), {{kBlue}}, 1},
        {"blank codes, undefined codes are black", xpm("3 1 2 1", {"  c cyan", ". c gray", " .?"}),
         {{MakeRgbQuad(0, 255, 255), MakeRgbQuad(128, 128, 128), 0}}, 4},
        {"None", xpm("2 1 2 1", {"a c None", "b c magenta", "ab"}), {{none, MakeRgbQuad(255, 0, 255)}}, 1},
        {"words before char, hot spot after the values", "static const char *x[] = {\"1 1 1 1 0 0\", \"a c white\", \"a\"};",
         {{kWhite}}, 1},
        {"a shorter row fails", xpm("2 2 2 2", {"a. c blue", "b. c yellow", "a.b.", "b."}), {}},
        {"fewer colours than announced fail", xpm("2 1 3 1", {"a c red", "b c blue", "ab"}), {}},
        {"fewer rows than announced fail", xpm("2 2 2 1", {"a c red", "b c blue", "ab"}), {}},
        {"a colour string shorter than its code fails", xpm("2 1 2 2", {"a", "b. c blue", "b.b."}), {}},
        {"a value below 1 fails", xpm("2 1 0 1", {"ab"}), {}},
        {"no array head", "\"1 1 1 1\", \"a c red\", \"a\"", {}},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        const std::wstring path = folder.Write("g.xpm", c.file);
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error = L"old";
        const int result = ReadXpmImage(path.c_str(), image, mask, error);
        // A failed read leaves both bitmaps empty and replaces the error with the generic message
        // for the path.
        if (c.pixels.empty()) {
            EXPECT_EQ(result, 0) << c.name;
            EXPECT_TRUE(image.IsEmpty() && mask.IsEmpty()) << c.name;
            EXPECT_EQ(error, L"an error occurred while reading " + path) << c.name;
            continue;
        }
        ASSERT_EQ(result, 1) << c.name << ": " << Narrow(error);
        EXPECT_EQ(image.BitCount(), c.bits) << c.name;
        bool anyNone = false;
        auto expected = c.pixels;
        // Transparent pixels read as black, and any "None" pixel means a mask must come back.
        for (auto& row : expected)
            for (auto& p : row)
                if (p == none) p = 0, anyNone = true;
        EXPECT_EQ(Colors(image), expected) << c.name;
        EXPECT_EQ(mask.IsEmpty(), !anyNone) << c.name;
        if (anyNone) {
            EXPECT_EQ(mask.BitCount(), 1);
            for (size_t y = 0; y < c.pixels.size(); ++y)
                for (size_t x = 0; x < c.pixels[y].size(); ++x)
                    EXPECT_EQ(GetPixelColor(mask, static_cast<int>(x), static_cast<int>(y)), c.pixels[y][x] == none ? 0 : kWhite);
        }
    }
}

TEST(ReadXpmImage, UnusedNoneGivesAnOpaqueMask)
{
    TempFolder folder;
    // "None" is defined but not used, yet a mask is still made, with every pixel opaque.
    const std::wstring path = folder.Write("u.xpm", "static char *u[] = {\"2 1 2 1\", \"a c None\", \"b c red\", \"bb\"};");
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    ASSERT_EQ(ReadXpmImage(path.c_str(), image, mask, error), 1);
    ASSERT_FALSE(mask.IsEmpty());
    EXPECT_EQ(GetPixelColor(mask, 0, 0), kWhite);
    EXPECT_EQ(GetPixelColor(mask, 1, 0), kWhite);
}

TEST(ReadXpmImage, HostileFilesFailCleanly)
{
    TempFolder folder;
    const std::string good = "/* XPM */\nstatic char *g[] = {\n\"3 2 3 1\",\n\"  c None\",\n\". c #FF0000\",\n"
                             "\"X c blue\",\n\" .X\",\n\"X. \"};\n";
    // Six hand-made files with huge or overflowing sizes, colour counts or code widths, or a code
    // wider than the pixel string; each must fail.
    std::vector<std::string> files = {
        "static char *g[] = {\"2147483647 2147483647 1 1\", \"a c red\", \"a\"};",
        "static char *g[] = {\"70000 70000 1 1\", \"a c red\", \"a\"};",
        "static char *g[] = {\"1 1 1 2147483647\", \"a c red\", \"a\"};",
        "static char *g[] = {\"1 1 2147483647 1\", \"a c red\", \"a\"};",
        "static char *g[] = {\"99999999999 1 1 1\", \"a c red\", \"a\"};",
        "static char *g[] = {\"1 1 1 3\", \"abc c red\", \"ab\"};",
    };
    // Every prefix of the good file, from the empty file to one byte short.
    for (size_t n = 0; n < good.size(); ++n) files.push_back(good.substr(0, n));
    for (size_t i = 0; i < good.size(); ++i) {
        std::string flipped = good;
        // XOR with 0xA5 changes one byte at a time, to a byte that differs in four bits.
        flipped[i] = static_cast<char>(flipped[i] ^ 0xA5);
        files.push_back(flipped);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const std::wstring path = folder.Write("h.xpm", files[i]);
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        const int result = ReadXpmImage(path.c_str(), image, mask, error);
        // Only the hand-made files must fail. A truncated or changed file may still parse, but if
        // it fails it must leave nothing behind.
        if (i < 6) {
            EXPECT_EQ(result, 0) << i;
        }
        if (!result) {
            EXPECT_TRUE(image.IsEmpty() && mask.IsEmpty());
            EXPECT_FALSE(error.empty());
        }
        // The description is run on each damaged file too; the return value is not checked, only
        // that the call comes back.
        DescribeXpmFile(path.c_str());
    }
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    const std::wstring missing = folder.WidePath("missing.xpm");
    EXPECT_EQ(ReadXpmImage(missing.c_str(), image, mask, error), 0);
    EXPECT_EQ(error, L"failed to open " + missing + L" for reading");
}

// The bitmaps are made at the first row, so a values string cannot make the reader take memory
// for rows the file is too short to hold; when memory runs out the read fails cleanly.
TEST(ReadXpmImage, BitmapsOnlyForRowsTheFileCanHold)
{
    TempFolder folder;
    // The values string claims 5,000,000 rows, while the file holds one row of three pixels.
    const std::wstring claims = folder.Write("c.xpm", "static char *c[] = {\"3 5000000 1 1\", \"a c red\", \"aaa\"};");
    const std::wstring good = folder.Write("g.xpm", "static char *g[] = {\"2 1 2 1\", \"a c None\", \"b c red\", \"ab\"};");
    struct Case { const std::wstring* path; int failAt; int leftAfter; };
    // failAt arms the allocation hook. A leftAfter equal to failAt means the read asked for no
    // pixel memory; 0 means the failing allocation was the one counted.
    const Case cases[] = {
        {&claims, 1, 1},  // nothing asked for
        {&good, 1, 0},    // the image
        {&good, 2, 0},    // the mask
    };
    for (const Case& c : cases) {
        FailPixelAllocationAfter(c.failAt);
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        const int result = ReadXpmImage(c.path->c_str(), image, mask, error);
        // The count is read before the hook is reset, so it reflects only this read.
        const int left = PixelAllocationsUntilFailure();
        FailPixelAllocationAfter(0);
        EXPECT_EQ(result, 0) << c.failAt;
        EXPECT_EQ(left, c.leftAfter) << c.failAt;
        EXPECT_TRUE(image.IsEmpty() && mask.IsEmpty());
        EXPECT_EQ(error, L"an error occurred while reading " + *c.path);
    }
}

TEST(ParseXpmColor, ValuesAndInterpretation)
{
    struct Case { const char* text; int color; int interpreted; };
    const Case cases[] = {
        {"#FF0000", 0xFF0000, 1}, {"#a0b0c0", 0xA0B0C0, 1}, {"#A0B0C0FF", 0xA0B0C0, 1},
        {"#123456789ABC", 0x12569A, 1}, {"#123456789ABCD", 0x123456, 1}, {"#12345", 0, 0}, {"#12345G", 0, 0},
        {"gReEn", 0x00FF00, 1}, {"GRAY", 0x808080, 1}, {"none", XpmNoneColor, 1}, {"NONE", XpmNoneColor, 1},
        {"black", 0, 0}, {"%HSV", 0, 0}, {"redd", 0, 0}, {"", 0, 0},
    };
    for (const Case& c : cases) {
        int interpreted = -1;
        EXPECT_EQ(ParseXpmColor(c.text, &interpreted), c.color) << c.text;
        EXPECT_EQ(interpreted, c.interpreted) << c.text;
    }
}

TEST(XpmPixelCode, ReturnsItsCodeByValue)
{
    // The one-character alphabet starts ' ', '.' and has 92 entries ending in '\''. Two-character
    // codes put the more significant digit first, so 93 = 1 * 92 + 1 gives "..".
    EXPECT_EQ(XpmPixelCode(1, 0), " ");
    EXPECT_EQ(XpmPixelCode(1, 1), ".");
    EXPECT_EQ(XpmPixelCode(1, 91), "'");
    EXPECT_EQ(XpmPixelCode(2, 1), " .");
    EXPECT_EQ(XpmPixelCode(2, 92 * 92 - 1), "''");
    // Both results are held at once, so each call must return its own string.
    const std::string a = XpmPixelCode(2, 93), b = XpmPixelCode(2, 94);
    EXPECT_EQ(a, "..");
    EXPECT_EQ(b, ".<");
}

TEST(DescribeXpmFile, Reports)
{
    TempFolder folder;
    // The file has three colours the reader cannot interpret: "black", the "%" value and the
    // "s"-only key. "m white" counts as interpreted. The description does not need the missing
    // pixel rows.
    const std::wstring path = folder.Write("d.xpm",
        "/* XPM */\nstatic char *icon_name[] = {\n\"3 4 5 2\",\n\"aa c None\",\n\"bb c black\",\n\"cc m white\",\n"
        "\"dd c %20 30 40\",\n\"ee s x\",\n\"aabbcc\"};\n");
    EXPECT_EQ(DescribeXpmFile(path.c_str()),
              L"array name: icon_name\r\nwidth x height: 3 x 4\r\nnumber of colors: 5\r\nbytes per pixel: 2\r\n"
              L"number of uninterpreted colors: 3\r\n");

    TempFolder f2;
    ErrorText error;
    ASSERT_EQ(WriteXpmImage(f2.WidePath("w.xpm").c_str(), Picture({{kRed, kBlue}}), MaskBitmap(), error), 1);
    // The uninterpreted-colours line appears only when the count is not zero.
    EXPECT_EQ(DescribeXpmFile(f2.WidePath("w.xpm").c_str()),
              L"array name: w_data\r\nwidth x height: 2 x 1\r\nnumber of colors: 2\r\nbytes per pixel: 1\r\n");

    const std::wstring failed = L"image not detected in file: parse failed or corrupt file\r\n";
    // The first file stops before its pixel row and closing brace; the second has a colour string
    // shorter than its two-character code.
    EXPECT_EQ(DescribeXpmFile(folder.Write("e.xpm", "static char *e[] = {\"1 1 1 1\", \"a c red\"").c_str()), failed);
    EXPECT_EQ(DescribeXpmFile(folder.Write("s.xpm", "static char *e[] = {\"1 1 1 2\", \"a\", \"aa\"").c_str()), failed);
    EXPECT_EQ(DescribeXpmFile(folder.WidePath("missing.xpm").c_str()), L"failed to open file\r\n");
}

TEST(XpmImage, LoadSaveAndDescribeThroughTheDispatchers)
{
    TempFolder folder;
    const std::wstring path = folder.WidePath("t.xpm");
    ImageBitmap picture = Picture({{kRed, kBlue}});
    MaskBitmap transparency = Mask({"#."});
    ErrorText error;
    // The .xpm path makes the dispatcher pick XPM and return that type.
    ASSERT_EQ(SaveImageFileWithMask(path.c_str(), picture, transparency, error), static_cast<int>(ImageType::Xpm))
        << Narrow(error);
    ImageBitmap image;
    MaskBitmap mask;
    ASSERT_EQ(LoadImageFile(path.c_str(), image, mask, error), 1) << Narrow(error);
    EXPECT_EQ(Colors(image), (std::vector<std::vector<RgbQuad>>{{0, kBlue}}));
    // Pixel 0 was marked '#', so it reads as transparent black with mask colour 0.
    EXPECT_EQ(GetPixelColor(mask, 0, 0), 0u);
    EXPECT_EQ(GetPixelColor(mask, 1, 0), kWhite);
    EXPECT_NE(DescribeImageFile(path.c_str()).find(L"array name: t_data\r\n"), std::wstring::npos);
}

// A random XPM file and what the reader must give for it: the plain 24-bit bottom-up decoding
// reduced by MinimizeBitDepth, and the mask. `defined` random colours and "None" get codes of
// `cpp` bytes; pixels take the first `used` of them (`topUsed` in the top tenth of the rows,
// where colours appear last in the bottom-up bitmap), "None" or an undefined code. A decorated
// file has what the reader cannot take in bulk here and there: comments between rows, escapes
// in rows, rows longer than their codes, odd blanks.
struct XpmSample {
    // The XPM text as written to disk.
    std::string file;
    // The expected decoding: 24-bit, bottom-up, reduced by MinimizeBitDepth.
    ImageBitmap image;
    // The expected mask, with a set bit for each "None" pixel.
    MaskBitmap mask;
};

XpmSample RandomXpm(std::mt19937& random, int width, int height, int defined, int used, int cpp, bool decorated = false,
                    int topUsed = 0)
{
    std::vector<std::string> codes;
    std::vector<int> values;
    // The colour count is defined + 1, since "None" is the last entry.
    std::string file = "static char *t[] = {\"" + std::to_string(width) + " " + std::to_string(height) + " " +
                       std::to_string(defined + 1) + " " + std::to_string(cpp) + "\"";
    for (int i = 0; i <= defined; ++i) {
        std::string code;
        // Codes are base-90 digits, least significant first, taken from '#' upward. One character
        // is skipped ('#' + 57 is the backslash), so codes never need escaping and never contain
        // '"'.
        for (int k = 0, v = i; k < cpp; ++k, v /= 90) code += static_cast<char>('#' + v % 90 + (v % 90 >= 57 ? 1 : 0));
        const int value = i == defined ? XpmNoneColor : static_cast<int>(random() & 0xFFFFFF);
        char hex[8];
        std::snprintf(hex, sizeof hex, "%06X", value & 0xFFFFFF);
        file += ",\"" + code + (value == XpmNoneColor ? " c None\"" : " c #" + std::string(hex) + "\"");
        codes.push_back(code);
        values.push_back(value);
    }
    XpmSample sample;
    sample.image = ImageBitmap::Create(width, height, 24, false);
    sample.mask = CreateMaskBitmap(width, height, kWhite);
    for (int y = 0; y < height; ++y) {
        // In decorated files a row may follow a comment and tab, a CRLF and space, or nothing.
        if (decorated && random() % 4 == 0) file += ",/* row */\n\t\"";
        else file += decorated && random() % 2 ? ",\r\n \"" : ",\"";
        // In escaped rows the first byte of the middle code is written as a three-digit octal
        // escape, which the reader must decode.
        const bool escaped = decorated && random() % 5 == 0;
        // The image is bottom-up, so the top tenth of the rows comes last in memory. A larger
        // topUsed pool there brings in colours that appear last.
        const size_t pool = static_cast<size_t>(topUsed && y < height / 10 ? topUsed : used);
        for (int x = 0; x < width; ++x) {
            // pick == pool selects "None" (the last code), and pick == pool + 1 selects an
            // undefined code of cpp '!' bytes. '!' lies below '#', so it is never defined.
            const size_t pick = random() % (pool + 2);  // used ones, "None", undefined
            const size_t index = pick < pool ? pick : pick == pool ? codes.size() - 1 : codes.size();
            const bool defined = index < codes.size();
            std::string code = defined ? codes[index] : std::string(static_cast<size_t>(cpp), '"' - 1);
            if (escaped && x == width / 2) {
                char octal[8];
                std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(code[0]));
                code = octal + code.substr(1);
            }
            file += code;
            // Undefined codes and "None" both decode to black; only "None" sets the mask bit.
            const int value = defined && values[index] != XpmNoneColor ? values[index] : 0;
            uint8_t* p = sample.image.Row(y) + 3 * x;
            p[0] = static_cast<uint8_t>(value), p[1] = static_cast<uint8_t>(value >> 8), p[2] = static_cast<uint8_t>(value >> 16);
            if (defined && values[index] == XpmNoneColor) sample.mask.Row(y)[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
        // The tail follows a full row of codes, so the reader has to skip bytes past width * cpp.
        file += decorated && random() % 5 == 0 ? "~tail\"" : "\"";
    }
    sample.file = file + "};";
    // The expected image gets the same reduction the reader's direct result must match.
    MinimizeBitDepth(sample.image);
    return sample;
}

void ExpectReadAs(const std::wstring& path, const XpmSample& sample, const std::string& name)
{
    ImageBitmap image;
    MaskBitmap mask;
    ErrorText error;
    // TotalBytesMoved is a running total, so only its change over this one read is checked.
    const uint64_t movedBefore = CTokenStream::TotalBytesMoved();
    ASSERT_EQ(ReadXpmImage(path.c_str(), image, mask, error), 1) << name << ": " << Narrow(error);
    // Rows in bulk or token by token, the reader's buffer moves no more than the file holds.
    EXPECT_LE(CTokenStream::TotalBytesMoved() - movedBefore, sample.file.size()) << name;
    ASSERT_EQ(image.BitCount(), sample.image.BitCount()) << name;
    EXPECT_EQ(image.ColorTable(), sample.image.ColorTable()) << name;
    // The result must be bottom-up, like the expected 24-bit decoding.
    EXPECT_FALSE(image.IsTopDown());
    ASSERT_EQ(image.ImageSize(), sample.image.ImageSize());
    EXPECT_EQ(std::memcmp(image.Bits(), sample.image.Bits(), image.ImageSize()), 0) << name;
    ASSERT_EQ(mask.ImageSize(), sample.mask.ImageSize()) << name;
    EXPECT_EQ(std::memcmp(mask.Bits(), sample.mask.Bits(), mask.ImageSize()), 0) << name;
}

// The reader builds its result without a 24-bit detour; it must equal what a plain 24-bit
// decoding reduced by MinimizeBitDepth gives: depth, table order and every pixel.
TEST(ReadXpmImage, EqualsAReducedTwentyFourBitDecoding)
{
    std::mt19937 random(5);
    TempFolder folder;
    // The counts straddle the 4-bit and 8-bit palette sizes. "None" and undefined codes add to the
    // colours defined.
    for (int colors : {1, 2, 3, 16, 17, 255, 256, 257, 400})
        for (int cpp : {1, 2, 3}) {
            // One byte gives only 90 distinct codes.
            if (cpp == 1 && colors > 90) continue;
            const XpmSample sample = RandomXpm(random, 37, 29, colors, colors, cpp);
            ExpectReadAs(folder.Write("e.xpm", sample.file), sample, std::to_string(colors) + "/" + std::to_string(cpp));
        }
}

// The same for files many times the reader's buffer, rows in bulk and token by token mixed, and
// for many colours defined where few are used.
TEST(ReadXpmImage, LargeAndMixedFilesEqualAReducedDecoding)
{
    std::mt19937 random(8);
    TempFolder folder;
    struct Case { const char* name; int width, height, defined, used, cpp; bool decorated; int topUsed = 0; };
    // The files are several megabytes, many times the reader's buffer. Some define far more
    // colours than the pixels use, so reduction must count only the colours used.
    const Case cases[] = {
        {"8 bits, one byte a code", 3001, 900, 60, 60, 1, false},
        {"8 bits, decorated", 1501, 900, 200, 200, 2, true},
        {"8 bits, colours new in the top rows", 1501, 900, 200, 150, 2, false, 200},
        {"24 bits, decorated", 1501, 900, 1000, 1000, 2, true},
        {"long codes, decorated", 999, 900, 400, 400, 3, true},
        {"many defined, 100 used", 1501, 900, 600, 100, 2, false},
        {"many defined, 10 used, long codes", 33, 7, 300, 10, 3, true},
        {"many defined, 1 used", 9, 3, 300, 1, 2, false},
    };
    for (const Case& c : cases) {
        const XpmSample sample = RandomXpm(random, c.width, c.height, c.defined, c.used, c.cpp, c.decorated, c.topUsed);
        ExpectReadAs(folder.Write("l.xpm", sample.file), sample, c.name);
    }
}
