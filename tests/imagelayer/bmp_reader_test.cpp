/*
 * Builds BMP files with BuildBmp, writes them into a temporary folder and reads them back through
 * ReadBmpImage. For core, OS/2 and Windows header layouts it checks depth, row order, table size
 * and chosen pixels. It then checks that hostile, truncated or missing files return 0 with an
 * empty image and a fixed error text. The RLE8 and RLE4 cases trace runs, absolute runs,
 * end-of-line, delta and end-of-bitmap codes, including streams that overrun the image or stop
 * early. A final sweep reads every proper prefix of four files.
 */
#include "imagelayer/formats/bmp_codec.h"

#include "bmp_builder.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <tuple>

namespace {

struct Pixel { int x, y; RgbQuad colour; };

std::vector<RgbQuad> GreyTable(int entries)
{
    // Entry i is grey (i, i, i), so GetPixelColor reveals the decoded index directly.
    std::vector<RgbQuad> t;
    for (int i = 0; i < entries; ++i) t.push_back(MakeRgbQuad(i, i, i));
    return t;
}

constexpr RgbQuad kRed = MakeRgbQuad(255, 0, 0);
constexpr RgbQuad kBlue = MakeRgbQuad(0, 0, 255);
constexpr RgbQuad kWhite = MakeRgbQuad(255, 255, 255);

// Two rows of two 24-bit pixels, bottom row first, each row padded to 8 bytes.
const std::vector<uint8_t> kPixels24 = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};

BmpSpec Base24()
{
    BmpSpec s;
    s.pixels = kPixels24;
    return s;
}

// Builds an 8-bit RLE8 file with 16 grey entries, so each pixel's index reads back as its grey
// level.
BmpSpec Rle8(int width, int height, std::vector<uint8_t> stream)
{
    BmpSpec s;
    s.width = width;
    s.height = height;
    s.bitCount = 8;
    s.compression = BI_RLE8;
    s.colorsUsed = 16;
    s.table = GreyTable(16);
    s.pixels = std::move(stream);
    return s;
}

// Index of pixel (x, y) counted from the top of an 8-bit bitmap.
int Index8(const ImageBitmap& b, int x, int y) { return b.Row(y)[x]; }

}  // namespace

TEST(BmpReader, DecodesEveryHeaderVariantAndDepth)
{
    struct Case {
        const char* name;
        BmpSpec spec;
        int depth;
        bool topDown;
        size_t tableSize;
        std::vector<Pixel> pixels;
    };
    // Copies a spec and applies one change, so each case states only how it differs from its base.
    auto with = [](BmpSpec s, auto change) { change(s); return s; };
    const std::vector<Case> cases = {
        {"core 1 bit, 3-byte table entries",
         with(BmpSpec{}, [](BmpSpec& s) { s.headerSize = 12; s.bitCount = 1; s.table = {0, kWhite};
                                          // Rows pad to 4 bytes, the bottom row comes first, and
                                          // the top bit is the left pixel. So 0x80 makes (0, 1)
                                          // white, and the top row's 0x40 makes (1, 0) white.
                                          s.pixels = {0x80, 0, 0, 0, 0x40, 0, 0, 0}; }),
         1, false, 2, {{0, 1, kWhite}, {1, 1, 0}, {0, 0, 0}, {1, 0, kWhite}}},
        {"4 bit with a short table",
         with(BmpSpec{}, [](BmpSpec& s) { s.bitCount = 4; s.colorsUsed = 2; s.table = {kRed, kBlue};
                                          s.pixels = {0x01, 0, 0, 0, 0x10, 0, 0, 0}; }),
         4, false, 2, {{0, 1, kRed}, {1, 1, kBlue}, {0, 0, kBlue}, {1, 0, kRed}}},
        {"8 bit, colour count 0 means 256",
         with(BmpSpec{}, [](BmpSpec& s) { s.bitCount = 8; s.table = GreyTable(256);
                                          s.pixels = {5, 200, 0, 0, 255, 0, 0, 0}; }),
         8, false, 256, {{0, 1, MakeRgbQuad(5, 5, 5)}, {1, 1, MakeRgbQuad(200, 200, 200)}, {0, 0, kWhite}}},
        {"24 bit top-down",
         with(Base24(), [](BmpSpec& s) { s.height = -2; }),
         24, true, 0, {{0, 0, MakeRgbQuad(3, 2, 1)}, {1, 1, MakeRgbQuad(12, 11, 10)}}},
        {"24 bit bottom-up",
         Base24(), 24, false, 0, {{0, 1, MakeRgbQuad(3, 2, 1)}, {1, 0, MakeRgbQuad(12, 11, 10)}}},
        {"16 bit 5-5-5",
         with(BmpSpec{}, [](BmpSpec& s) { s.bitCount = 16; s.height = 1; s.pixels = {0x00, 0x7C, 0x1F, 0x00}; }),
         16, false, 0, {{0, 0, kRed}, {1, 0, kBlue}}},
        {"16 bit fields 5-6-5 behind a 40-byte header",
         with(BmpSpec{}, [](BmpSpec& s) { s.bitCount = 16; s.height = 1; s.compression = BI_BITFIELDS;
                                          // 0x07E0 fills the 5-6-5 green field, and 0xF800, stored
                                          // low byte first, fills red.
                                          s.masks = {0xF800, 0x07E0, 0x001F}; s.pixels = {0xE0, 0x07, 0x00, 0xF8}; }),
         16, false, 0, {{0, 0, MakeRgbQuad(0, 255, 0)}, {1, 0, kRed}}},
        {"16 bit fields inside a 52-byte header",
         with(BmpSpec{}, [](BmpSpec& s) { s.headerSize = 52; s.bitCount = 16; s.height = 1; s.compression = BI_BITFIELDS;
                                          s.masks = {0xF800, 0x07E0, 0x001F}; s.pixels = {0x1F, 0x00, 0x00, 0xF8}; }),
         16, false, 0, {{0, 0, kBlue}, {1, 0, kRed}}},
        {"V5 header, 24 bit",
         with(Base24(), [](BmpSpec& s) { s.headerSize = 124; }),
         24, false, 0, {{0, 1, MakeRgbQuad(3, 2, 1)}}},
        {"OS/2 2.x 16-byte header",
         with(Base24(), [](BmpSpec& s) { s.headerSize = 16; }),
         24, false, 0, {{1, 1, MakeRgbQuad(6, 5, 4)}}},
        {"OS/2 2.x 64-byte header, 8 bit",
         with(BmpSpec{}, [](BmpSpec& s) { s.headerSize = 64; s.bitCount = 8; s.colorsUsed = 2; s.table = {kRed, kBlue};
                                          // The bottom row {1, 0} gives blue then red, and the top
                                          // row {0, 1} gives red then blue.
                                          s.pixels = {1, 0, 0, 0, 0, 1, 0, 0}; }),
         8, false, 2, {{0, 1, kBlue}, {1, 0, kBlue}, {0, 0, kRed}}},
        {"offset 0 means right after the table",
         with(Base24(), [](BmpSpec& s) { s.offBits = 0; }),
         24, false, 0, {{0, 1, MakeRgbQuad(3, 2, 1)}}},
        {"offset into the headers means right after the table",
         with(Base24(), [](BmpSpec& s) { s.offBits = 20; }),
         24, false, 0, {{0, 1, MakeRgbQuad(3, 2, 1)}}},
        {"offset beyond the table is honoured",
         with(Base24(), [](BmpSpec& s) { s.offBits = 14 + 40 + 6; }),
         24, false, 0, {{0, 1, MakeRgbQuad(3, 2, 1)}}},
        {"colour count above 2^depth keeps 2^depth entries",
         with(BmpSpec{}, [](BmpSpec& s) { s.bitCount = 1; s.colorsUsed = 4; s.table = {kRed, kBlue, 0, 0};
                                          // Only two of the four written entries are kept, yet the
                                          // pixels are still found after all four.
                                          s.pixels = {0x40, 0, 0, 0, 0x80, 0, 0, 0}; }),
         1, false, 2, {{0, 0, kBlue}, {1, 0, kRed}, {1, 1, kBlue}}},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = folder.Write("v.bmp", BuildBmp(c.spec));
        ImageBitmap image;
        ErrorText error;
        ASSERT_EQ(ReadBmpImage(path.c_str(), image, error), 1) << WideToUtf8(error);
        EXPECT_EQ(image.BitCount(), c.depth);
        EXPECT_EQ(image.IsTopDown(), c.topDown);
        EXPECT_EQ(image.ColorTable().size(), c.tableSize);
        EXPECT_EQ(image.Width(), 2);
        for (const Pixel& p : c.pixels)
            EXPECT_EQ(GetPixelColor(image, p.x, p.y), p.colour) << p.x << "," << p.y;
    }
}

TEST(BmpReader, ThirtyTwoBitFilesKeepTheirFourthByte)
{
    TempFolder folder;
    // Each pixel is written little-endian, and each case's masks extract red 3, green 2 and blue 1
    // from it, leaving 0x77 in the unmasked or alpha byte.
    struct Case { const char* name; uint32_t header; uint32_t compression; std::vector<uint32_t> masks; uint32_t pixel; };
    const Case cases[] = {
        {"uncompressed", 40, BI_RGB, {}, 0x77030201},
        {"standard fields with alpha", 56, BI_BITFIELDS, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0x77030201},
        {"RGBX fields", 40, BI_BITFIELDS, {0xFF000000, 0xFF0000, 0xFF00}, 0x03020177},
        {"V4 RGBA fields", 108, BI_BITFIELDS, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 0x77010203},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpSpec s;
        s.headerSize = c.header;
        s.bitCount = 32;
        s.width = s.height = 1;
        s.compression = c.compression;
        s.masks = c.masks;
        PutLe(s.pixels, c.pixel, 4);
        const std::wstring path = folder.Write("a.bmp", BuildBmp(s));
        ImageBitmap image;
        ErrorText error;
        ASSERT_EQ(ReadBmpImage(path.c_str(), image, error), 1);
        ASSERT_EQ(image.BitCount(), 32);
        EXPECT_EQ(image.Masks(), kMasks888);
        const uint8_t* p = image.Bits();
        // Whatever the source masks, the result is stored blue, green, red with the fourth byte
        // kept, which matches kMasks888.
        EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{1, 2, 3, 0x77}));
    }
}

TEST(BmpReader, RefusesHostileFilesCleanly)
{
    const std::wstring invalid = L": invalid or unsupported bitmap file";
    auto with = [](BmpSpec s, auto change) { change(s); return s; };
    auto bytes = [](const BmpSpec& s) { return BuildBmp(s); };
    auto cut = [](std::vector<uint8_t> v, size_t n) { v.resize(n); return v; };
    // Overwrites one little-endian 32-bit field. Offset 10 is the pixel offset and offset 14 is
    // the info header size.
    auto patch32 = [](std::vector<uint8_t> v, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(value >> (8 * i));
        return v;
    };
    // These are the bases for the palette and bit-field cases; every bit-field case supplies its
    // own masks.
    const BmpSpec palette8 = with(BmpSpec{}, [](BmpSpec& s) {
        s.bitCount = 8; s.table = GreyTable(256); s.pixels.assign(8, 1); });
    const BmpSpec fields16 = with(BmpSpec{}, [](BmpSpec& s) {
        s.bitCount = 16; s.compression = BI_BITFIELDS; s.pixels.assign(8, 0); });

    // tooLarge selects the message expected when the image size itself is rejected, instead of the
    // generic invalid-file text.
    struct Case { const char* name; std::vector<uint8_t> file; bool tooLarge = false; };
    // Cut points count past the 14-byte file header and the 40-byte info header. 60 falls inside
    // the 12 mask bytes that start at 54, and 14 + 40 + 15 leaves one of the 16 pixel bytes
    // missing.
    const std::vector<Case> cases = {
        {"empty file", {}},
        {"cut in the file header", cut(bytes(Base24()), 10)},
        {"cut in the header size", cut(bytes(Base24()), 16)},
        {"cut in the info header", cut(bytes(Base24()), 40)},
        {"cut in the core header", cut(bytes(with(Base24(), [](BmpSpec& s) { s.headerSize = 12; })), 20)},
        {"cut in the bit-field masks", cut(bytes(with(fields16, [](BmpSpec& s) { s.masks = {0xF800, 0x7E0, 0x1F}; })), 60)},
        {"cut in the colour table", cut(bytes(palette8), 14 + 40 + 100)},
        {"cut in the pixels", cut(bytes(Base24()), 14 + 40 + 15)},
        {"offset past the end", patch32(bytes(Base24()), 10, 1000)},
        {"colour count above 256", bytes(with(palette8, [](BmpSpec& s) { s.colorsUsed = 257; }))},
        {"colour count past the file", cut(bytes(with(palette8, [](BmpSpec& s) { s.colorsUsed = 200; s.table = GreyTable(200); })), 14 + 40 + 4 * 150)},
        {"width 0", bytes(with(Base24(), [](BmpSpec& s) { s.width = 0; }))},
        {"negative width", bytes(with(Base24(), [](BmpSpec& s) { s.width = -2; }))},
        {"height 0", bytes(with(Base24(), [](BmpSpec& s) { s.height = 0; }))},
        {"core height 0", bytes(with(Base24(), [](BmpSpec& s) { s.headerSize = 12; s.height = 0; }))},
        {"most negative height", bytes(with(Base24(), [](BmpSpec& s) { s.height = INT_MIN; }))},
        {"over the size cap", bytes(with(Base24(), [](BmpSpec& s) { s.width = 100000; s.height = 100000; })), true},
        {"width times depth beyond any row", bytes(with(Base24(), [](BmpSpec& s) { s.width = INT_MAX; s.bitCount = 32; })), true},
        {"RLE with a negative height", bytes(with(Rle8(2, 2, {0, 1}), [](BmpSpec& s) { s.height = -2; }))},
        {"RLE8 at 4 bits", bytes(with(Rle8(2, 2, {0, 1}), [](BmpSpec& s) { s.bitCount = 4; }))},
        {"RLE4 at 8 bits", bytes(with(Rle8(2, 2, {0, 1}), [](BmpSpec& s) { s.compression = BI_RLE4; }))},
        {"zero bit-field mask", bytes(with(fields16, [](BmpSpec& s) { s.masks = {0xF800, 0, 0x1F}; }))},
        {"overlapping bit-field masks", bytes(with(fields16, [](BmpSpec& s) { s.masks = {0xF800, 0x0FE0, 0x1F}; }))},
        {"broken bit-field mask", bytes(with(fields16, [](BmpSpec& s) { s.masks = {0xF100, 0x7E0, 0x1F}; }))},
        {"16-bit mask beyond 16 bits", bytes(with(fields16, [](BmpSpec& s) { s.masks = {0x1F0000, 0x7E0, 0x1F}; }))},
        {"alpha mask overlapping a colour", bytes(with(fields16, [](BmpSpec& s) { s.headerSize = 56; s.masks = {0xF800, 0x7E0, 0x1F, 0x1}; }))},
        {"bit fields at 24 bits", bytes(with(Base24(), [](BmpSpec& s) { s.compression = BI_BITFIELDS; s.masks = {0xFF0000, 0xFF00, 0xFF}; }))},
        {"depth 2", bytes(with(Base24(), [](BmpSpec& s) { s.bitCount = 2; }))},
        {"depth 0", bytes(with(Base24(), [](BmpSpec& s) { s.bitCount = 0; }))},
        {"depth 64", bytes(with(Base24(), [](BmpSpec& s) { s.bitCount = 64; }))},
        {"JPEG compression", bytes(with(Base24(), [](BmpSpec& s) { s.compression = 4; }))},
        {"unknown compression", bytes(with(Base24(), [](BmpSpec& s) { s.compression = 99; }))},
        {"OS/2 Huffman", bytes(with(Base24(), [](BmpSpec& s) { s.headerSize = 64; s.bitCount = 1; s.compression = 3; }))},
        {"header size 13", patch32(bytes(Base24()), 14, 13)},
        {"header size 200", patch32(bytes(Base24()), 14, 200)},
        {"header size past the file", cut(bytes(with(Base24(), [](BmpSpec& s) { s.headerSize = 124; })), 100)},
    };
    // Each mask case breaks one rule. 0x0FE0 shares bit 0x0800 with red, 0xF100 has a gap in its
    // bits, 0x1F0000 lies above bit 15, and alpha 0x1 shares a bit with blue.
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = folder.Write("hostile.bmp", c.file);
        // The target starts as a 3 by 3 bitmap and the error starts with other text, so the checks
        // prove that a failure replaces both.
        ImageBitmap image = ImageBitmap::Create(3, 3, 8, false);
        ErrorText error = L"old text";
        EXPECT_EQ(ReadBmpImage(path.c_str(), image, error), 0);
        EXPECT_TRUE(image.IsEmpty());
        // A refused size reports that the bitmap could not be created; every other fault names the
        // file and calls it invalid or unsupported.
        EXPECT_EQ(error, c.tooLarge ? L"failed to create bitmap" : L"failed to read " + path + invalid);
    }
}

TEST(BmpReader, MissingFileSaysItCannotBeOpened)
{
    TempFolder folder;
    ImageBitmap image;
    ErrorText error;
    const std::wstring path = folder.WidePath("missing.bmp");
    EXPECT_EQ(ReadBmpImage(path.c_str(), image, error), 0);
    // A file that cannot be opened gets its own message, distinct from the invalid-file text.
    EXPECT_EQ(error, L"failed to read " + path + L": unable to open file");
}

TEST(BmpReader, ExpandsRle8IncludingDamagedStreams)
{
    struct Case {
        const char* name;
        int width, height;
        std::vector<uint8_t> stream;
        // rowsFromTop lists indices top row first, while the stream fills the bottom row first.
        std::vector<std::vector<int>> rowsFromTop;
    };
    // In the first case, 2 7 paints two 7s on the bottom row and 0 0 ends the line. The delta 0 2
    // 1 0 then moves one pixel right. The absolute run 0 3 writes 4 5 6 plus one pad byte to reach
    // an even length, and 0 1 ends the bitmap, leaving the top row zero.
    const std::vector<Case> cases = {
        {"runs, end of line, delta, padded absolute run", 4, 3,
         {2, 7, 0, 0,  0, 2, 1, 0,  0, 3, 4, 5, 6, 0,  0, 1},
         {{0, 0, 0, 0}, {0, 4, 5, 6}, {7, 7, 0, 0}}},
        {"a run past the row end is clipped there", 4, 2,
         {6, 1, 0, 0, 2, 2, 0, 1},
         {{2, 2, 0, 0}, {1, 1, 1, 1}}},
        {"an absolute run past the row end is clipped there", 3, 1,
         {0, 5, 1, 2, 3, 4, 5, 0, 0, 1},
         {{1, 2, 3}}},
        {"a delta past the last row ends the decode", 2, 2,
         {1, 9, 0, 2, 0, 5, 2, 3},
         {{0, 0}, {9, 0}}},
        {"a delta past the row end clips what follows", 2, 2,
         {0, 2, 200, 0, 2, 4, 0, 0, 1, 5},
         {{5, 0}, {0, 0}}},
        {"a run past the last row ends the decode", 2, 1,
         {2, 3, 0, 0, 2, 4},
         {{3, 3}}},
        {"data cut short keeps what was decoded", 3, 1,
         {1, 8, 0, 10, 1, 2},
         {{8, 0, 0}}},
        {"a stream without end of bitmap keeps what it decoded", 2, 1,
         {1, 6, 1},
         {{6, 0}}},
    };
    // The delta 0 2 0 5 moves five rows up, past a 2-row image, so the later run 2 3 is dropped. A
    // delta of 200 to the right makes the next run write nothing until 0 0 starts the next row.
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = folder.Write("r.bmp", BuildBmp(Rle8(c.width, c.height, c.stream)));
        ImageBitmap image;
        ErrorText error;
        // Damaged streams still succeed: they keep the pixels decoded before the damage and leave
        // the rest 0.
        ASSERT_EQ(ReadBmpImage(path.c_str(), image, error), 1);
        ASSERT_EQ(image.BitCount(), 8);
        EXPECT_FALSE(image.IsTopDown());
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(Index8(image, x, y), c.rowsFromTop[y][x]) << x << "," << y;
    }
}

TEST(BmpReader, ExpandsRle4)
{
    // In RLE4, a run repeats the two nibbles of its next byte in turn, so 5 0x12 gives 1 2 1 2 1.
    // The absolute run 0 3 takes three nibbles from two bytes, 3 4 5, and the run 3 0x9A is
    // clipped to 9 10 at the row end.
    BmpSpec s = Rle8(5, 2, {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 3, 0x9A, 0, 1});
    s.bitCount = 4;
    s.compression = BI_RLE4;
    TempFolder folder;
    const std::wstring path = folder.Write("r4.bmp", BuildBmp(s));
    ImageBitmap image;
    ErrorText error;
    ASSERT_EQ(ReadBmpImage(path.c_str(), image, error), 1);
    ASSERT_EQ(image.BitCount(), 4);
    const std::vector<uint32_t> bottom = {1, 2, 1, 2, 1}, top = {3, 4, 5, 9, 10};
    for (int x = 0; x < 5; ++x) {
        // GetPixelColor counts y from the top, so y 1 is the bottom row, which the stream filled
        // first.
        EXPECT_EQ(GetPixelColor(image, x, 1), MakeRgbQuad(bottom[x], bottom[x], bottom[x])) << x;
        EXPECT_EQ(GetPixelColor(image, x, 0), MakeRgbQuad(top[x], top[x], top[x])) << x;
    }
}

TEST(BmpReader, EveryTruncationFailsOrKeepsTheContract)
{
    // This spec is 32-bit, with masks that read red from the top byte, and has 16 pixel bytes for
    // 2 by 2.
    BmpSpec fields = Base24();
    fields.bitCount = 32;
    fields.compression = BI_BITFIELDS;
    fields.masks = {0xFF000000, 0xFF0000, 0xFF00};
    fields.pixels.assign(16, 0x5A);
    BmpSpec palette;
    palette.bitCount = 8;
    palette.table = GreyTable(256);
    palette.pixels.assign(8, 3);
    const std::vector<std::vector<uint8_t>> files = {
        BuildBmp(Base24()), BuildBmp(fields), BuildBmp(palette),
        BuildBmp(Rle8(4, 3, {2, 7, 0, 0, 0, 2, 1, 0, 0, 3, 4, 5, 6, 0, 0, 1})),
    };
    TempFolder folder;
    for (size_t f = 0; f < files.size(); ++f) {
        // Each prefix is strictly shorter than its file, running from empty up to one byte short.
        for (size_t n = 0; n < files[f].size(); ++n) {
            std::vector<uint8_t> prefix(files[f].begin(), files[f].begin() + static_cast<long>(n));
            const std::wstring path = folder.Write("t.bmp", prefix);
            ImageBitmap image;
            ErrorText error;
            const int result = ReadBmpImage(path.c_str(), image, error);
            // Whatever the outcome, success must come with a non-empty image and failure with an
            // empty one.
            EXPECT_EQ(result == 0, image.IsEmpty()) << f << " cut at " << n;
            // The three uncompressed files must fail at every length. The RLE file may succeed
            // with a partly decoded image, as damaged streams do.
            if (f < 3) {
                EXPECT_EQ(result, 0) << f << " cut at " << n;
            }
        }
    }
}
