/*
 * Checks MinimizeBitDepth, which re-encodes a bitmap at the smallest of 1, 4, 8 or 24 bits its
 * distinct colours need, with a colour table in first-appearance order. It returns the colour
 * count, or 1 << 24 past 256 colours. Expected results come the slow way: FirstAppearance scans
 * pixels in memory order, ThroughTrueColor widens palette sources to 24 bits before minimizing,
 * and IndexBytes unpacks indices. ReducingIndexRows and ReducingColorRows take rows a band at a
 * time and must give what MinimizeBitDepth gives for the whole picture. AllocationWatch tests
 * bound the peak memory of both paths.
 */
#include "imagelayer/bitdepth.h"

#include "tests/support/allocation_watch.h"
#include "tests/support/pixel_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>

namespace {

// `count` colours, all different, spread over the whole cube.
RgbQuad Distinct(int i) { return MakeRgbQuad(i & 255, (i >> 8) * 40, (i * 37) & 255); }

// The colour table of first appearance in memory order, computed the slow, obvious way;
// empty after the 257th colour.
std::vector<RgbQuad> FirstAppearance(const ImageBitmap& b)
{
    std::vector<RgbQuad> table;
    std::set<RgbQuad> seen;
    for (int r = 0; r < b.Height(); ++r) {
        // Memory order: a bottom-up bitmap stores its last row first, so r = 0 reads y = Height()
        // - 1.
        const int y = b.IsTopDown() ? r : b.Height() - 1 - r;
        for (int x = 0; x < b.Width(); ++x) {
            const RgbQuad c = GetPixelColor(b, x, y);
            // insert reports false for a colour already met, so each colour is tabled at its first
            // appearance only.
            if (!seen.insert(c).second) continue;
            // Meeting a 257th colour returns an empty table, which callers read as "stays at 24
            // bits, result 1 << 24".
            if (table.size() == 256) return {};
            table.push_back(c);
        }
    }
    return table;
}

// A palette source minimized the long way: its pixels read at 24 bits first, then counted.
struct Minimized {
    int result;
    ImageBitmap bitmap;
};
Minimized ThroughTrueColor(const ImageBitmap& source)
{
    // Widening to 24 bits drops the source's table and indices, so the reference counts colours by
    // value only. Two entries of one colour count once, and indices past the table are whatever
    // GetDibBits makes of them.
    ImageBitmap copy = ImageBitmap::Create(source.Width(), source.Height(), 24, source.IsTopDown());
    EXPECT_TRUE(GetDibBits(source, 24, source.IsTopDown(), copy.Bits(), copy.ImageSize()));
    const int result = MinimizeBitDepth(copy);
    return {result, std::move(copy)};
}

bool SameBytes(const ImageBitmap& a, const ImageBitmap& b)
{
    // Sizes are compared first so memcmp never reads past the shorter buffer. All ImageSize bytes
    // are compared, so padding must match as well.
    return a.ImageSize() == b.ImageSize() && std::memcmp(a.Bits(), b.Bits(), a.ImageSize()) == 0;
}

// Sets the bits of every row after its last pixel, which no reader may take for a pixel.
void FillRowPadding(ImageBitmap& b, int index)
{
    const int depth = b.BitCount();
    // Pixels are packed from the high bits. With width 13 at 4 bits, usedBits is 52 and the stride
    // 8 bytes, so bits 52, 56 and 60 get the index. That is the low nibble of byte 6 (shift 8-4-4
    // = 0), then both nibbles of byte 7.
    const size_t usedBits = static_cast<size_t>(b.Width()) * static_cast<size_t>(depth);
    for (int y = 0; y < b.Height(); ++y) {
        uint8_t* row = b.Row(y);
        for (size_t bit = usedBits; bit < b.Stride() * 8; bit += static_cast<size_t>(depth))
            row[bit / 8] |= static_cast<uint8_t>(index << (8 - depth - bit % 8));
    }
}

std::vector<RgbQuad> DistinctTable(int n)
{
    std::vector<RgbQuad> table;
    for (int i = 0; i < n; ++i) table.push_back(Distinct(i));
    return table;
}

}  // namespace

TEST(MinimizeBitDepth, DepthFollowsTheColourCount)
{
    struct Case {
        const char* name;
        std::function<ImageBitmap()> make;
        int result;
        int depth;
        bool sameBitmap;
    };
    const Case cases[] = {
        {"32-bit, 300 colours", [] { return MakeTrueColor(30, 10, [](int x, int y) { return Distinct(y * 30 + x); }, false, 32); },
         1 << 24, 24, false},
        {"24-bit, 300 colours", [] { return MakeTrueColor(30, 10, [](int x, int y) { return Distinct(y * 30 + x); }); },
         1 << 24, 24, true},
        {"24-bit, 256 colours", [] { return MakeTrueColor(16, 16, [](int x, int y) { return Distinct(y * 16 + x); }); },
         256, 8, false},
        {"24-bit, 257 colours", [] { return MakeTrueColor(257, 1, [](int x, int) { return Distinct(x); }); },
         1 << 24, 24, true},
        {"16-bit, 300 colours", [] {
             // Little-endian 16-bit values 0..299 give 300 colours, so the bitmap keeps 16 bits in
             // the same buffer and the result is 1 << 24.
             ImageBitmap b = ImageBitmap::Create(300, 1, 16, false);
             for (int x = 0; x < 300; ++x) { b.Row(0)[2 * x] = static_cast<uint8_t>(x); b.Row(0)[2 * x + 1] = static_cast<uint8_t>(x >> 8); }
             return b;
         }, 1 << 24, 16, true},
        {"8-bit, every entry black", [] {
             // All 256 entries are black, so indices 0, 7 and 200 are one colour. Counting is by
             // value, giving 1 bit and a result of 1.
             ImageBitmap b = ImageBitmap::Create(4, 1, 8, false, std::vector<RgbQuad>(256, 0));
             b.Row(0)[1] = 7; b.Row(0)[2] = 200;
             return b;
         }, 1, 1, false},
        {"1-bit, 2 colours", [] {
             // 0x0F puts index 0 in the first four pixels and index 1 in the last four. Two
             // colours already at 1 bit leave the buffer in place.
             ImageBitmap b = ImageBitmap::Create(8, 1, 1, false, {0xFF0000, 0x00FF00});
             b.Row(0)[0] = 0x0F;
             return b;
         }, 2, 1, true},
        {"32-bit, 1 colour", [] { return MakeTrueColor(3, 3, [](int, int) { return 0x123456u; }, true, 32); }, 1, 1, false},
    };
    for (const Case& c : cases) {
        ImageBitmap b = c.make();
        const auto colors = PixelColors(b);
        // Compared afterwards to tell a bitmap left in place from one rebuilt at another depth.
        const uint8_t* before = b.Bits();
        EXPECT_EQ(MinimizeBitDepth(b), c.result) << c.name;
        EXPECT_EQ(b.BitCount(), c.depth) << c.name;
        EXPECT_EQ(b.Bits() == before, c.sameBitmap) << c.name;
        EXPECT_EQ(PixelColors(b), colors) << c.name << ": same pixels";
    }
}

TEST(MinimizeBitDepth, TableHoldsExactlyTheColoursInFirstAppearanceOrder)
{
    const RgbQuad blue = MakeRgbQuad(0, 0, 255), white = 0xFFFFFF;
    // y = 3 is the bottom row of this 4-row picture. Bottom-up storage meets it first, so blue
    // takes entry 0; top-down meets white first.
    auto blueStartsBottomRow = [&](int x, int y) { return x == 0 && y == 3 ? blue : white; };
    ImageBitmap bottomUp = MakeTrueColor(5, 4, blueStartsBottomRow, false);
    EXPECT_EQ(MinimizeBitDepth(bottomUp), 2);
    EXPECT_EQ(bottomUp.ColorTable(), (std::vector<RgbQuad>{blue, white})) << "the bottom row is counted first";
    ImageBitmap topDown = MakeTrueColor(5, 4, blueStartsBottomRow, true);
    EXPECT_EQ(MinimizeBitDepth(topDown), 2);
    EXPECT_TRUE(topDown.IsTopDown());
    EXPECT_EQ(topDown.ColorTable(), (std::vector<RgbQuad>{white, blue}));

    // An 8-bit bitmap of 3 colours keeps only those 3 entries.
    ImageBitmap eightWithTable = ImageBitmap::Create(3, 1, 8, false, [] {
        std::vector<RgbQuad> t(256, 0x111111);
        t[9] = 0xAA0000;
        t[4] = 0x00BB00;
        return t;
    }());
    // Pixels use index 9, index 0 (left unset, an entry holding 0x111111 in this table) and index
    // 4. That gives three colours in the order 0xAA0000, 0x111111, 0x00BB00, and three colours
    // take 4 bits.
    eightWithTable.Row(0)[0] = 9;
    eightWithTable.Row(0)[2] = 4;
    EXPECT_EQ(MinimizeBitDepth(eightWithTable), 3);
    EXPECT_EQ(eightWithTable.BitCount(), 4);
    EXPECT_EQ(eightWithTable.ColorTable(), (std::vector<RgbQuad>{0xAA0000, 0x111111, 0x00BB00}));
}

TEST(MinimizeBitDepth, PacksFromTheHighBits)
{
    ImageBitmap b = MakeTrueColor(5, 1, [](int x, int) { return Distinct(x); });
    // Five colours take indices 0..4 in order at 4 bits. The high nibble comes first, so the bytes
    // read 0x01, 0x23, 0x40. The 20 bits round up to a 4-byte stride.
    EXPECT_EQ(MinimizeBitDepth(b), 5);
    ASSERT_EQ(b.BitCount(), 4);
    EXPECT_EQ(b.Stride(), 4u);
    EXPECT_EQ(b.Bits()[0], 0x01);
    EXPECT_EQ(b.Bits()[1], 0x23);
    EXPECT_EQ(b.Bits()[2], 0x40);

    ImageBitmap one = MakeTrueColor(10, 1, [](int x, int) { return x == 1 || x == 9 ? 0xFFFFFFu : 0u; });
    // Black at x = 0 is met first and gets index 0, white gets 1. At 1 bit, x = 1 is bit 6 of byte
    // 0 and x = 9 bit 6 of byte 1, hence 0x40 and 0x40.
    EXPECT_EQ(MinimizeBitDepth(one), 2);
    EXPECT_EQ(one.Bits()[0], 0x40);
    EXPECT_EQ(one.Bits()[1], 0x40);
}

TEST(MinimizeBitDepth, LargeImagesCountLikeOneSequentialPass)
{
    // Big enough to be counted in many bands; first appearances fall in late bands too.
    struct Case {
        const char* name;
        int width;
        int height;
        std::function<RgbQuad(int, int)> colorAt;
    };
    const Case cases[] = {
        {"a new colour every few rows", 500, 600, [](int x, int y) { return Distinct(x < 3 ? y / 3 : 0); }},
        {"256 colours, changing every pixel", 500, 600, [](int x, int y) { return Distinct((x * 7 + y * 13) & 255); }},
        {"few colours per band, 257 in all", 500, 600, [](int x, int y) { return Distinct(x % 2 ? y / 2 % 257 : 5); }},
        {"257th colour in the last pixel", 500, 600,
         [](int x, int y) { return Distinct(x == 499 && y == 0 ? 256 : (x + y) % 256); }},
        {"one pixel wide, bands of whole rows", 1, 140000, [](int, int y) { return Distinct(y / 600); }},
    };
    for (const Case& c : cases) {
        for (bool topDown : {false, true}) {
            ImageBitmap b = MakeTrueColor(c.width, c.height, c.colorAt, topDown);
            const auto expected = FirstAppearance(b);
            const auto colors = PixelColors(b);
            const int result = MinimizeBitDepth(b);
            // More than 256 colours: the bitmap must stay at 24 bits and return 1 << 24.
            if (expected.empty()) {
                EXPECT_EQ(result, 1 << 24) << c.name;
                EXPECT_EQ(b.BitCount(), 24) << c.name;
                continue;
            }
            EXPECT_EQ(result, static_cast<int>(expected.size())) << c.name;
            EXPECT_EQ(b.ColorTable(), expected) << c.name;
            EXPECT_EQ(b.IsTopDown(), topDown) << c.name;
            EXPECT_EQ(PixelColors(b), colors) << c.name;
        }
    }
}

TEST(MinimizeBitDepth, CountsIntoTheEightBitResultWithoutAnIndexBuffer)
{
    if (!AllocationWatch::Supported()) GTEST_SKIP() << "needs the sanitizer's allocation hooks";
    // The pixels' indices are counted into the 8-bit result's own rows and remapped there.
    for (bool topDown : {false, true}) {
        ImageBitmap b = MakeTrueColor(1001, 700, [](int x, int y) { return Distinct((x / 3 + y * 7) % 200); }, topDown);
        const auto colors = PixelColors(b);
        size_t peak = 0;
        {
            AllocationWatch watch;
            EXPECT_EQ(MinimizeBitDepth(b), 200);
            peak = watch.PeakBytes();
        }
        ASSERT_EQ(b.BitCount(), 8);
        EXPECT_EQ(b.IsTopDown(), topDown);
        EXPECT_EQ(PixelColors(b), colors);
        // A 1001-wide row pads to 1004 bytes, so the 8-bit result is 702,800 bytes and the bound
        // 843,360. A separate byte-per-pixel index buffer (700,700 bytes) beside the result would
        // pass it.
        EXPECT_LE(peak, b.ImageSize() + b.ImageSize() / 5) << "peak " << peak << " for " << b.ImageSize();
    }
}

namespace {

struct PaletteCase {
    const char* name;
    std::function<ImageBitmap(bool topDown)> make;
};

// Palette pictures of every source depth, colour count and table oddity.
std::vector<PaletteCase> PaletteCases()
{
    const RgbQuad a = 0xAA0000, b = 0x00BB00, c = 0x0000CC;
    return {
        {"4-bit, 4 colours: the depth stays", [](bool td) {
             // Four colours need 4 bits, since 3 or more do, so a 4-bit source keeps its depth and
             // buffer.
             return MakeIndexed(37, 5, 4, DistinctTable(16), [](int x, int y) { return (x + y) % 4; }, td);
         }},
        {"4-bit, 2 colours in rows of 13, padding set", [](bool td) {
             // Two colours drop to 1 bit. Padding set to index 5 must not count as a third colour.
             ImageBitmap bm = MakeIndexed(13, 3, 4, DistinctTable(16), [](int x, int y) { return (x * y) % 2 ? 3 : 9; }, td);
             FillRowPadding(bm, 5);
             return bm;
         }},
        {"1-bit, 1 colour in rows of 9, padding set", [](bool td) {
             ImageBitmap bm = MakeIndexed(9, 2, 1, {a, b}, [](int, int) { return 0; }, td);
             FillRowPadding(bm, 1);
             return bm;
         }},
        {"8-bit, repeated colours in the table", [&](bool td) {
             // Five indices over a table with a and b repeated hold three colours by value.
             return MakeIndexed(7, 3, 8, {a, b, a, c, b}, [](int x, int y) { return (x + 2 * y) % 5; }, td);
         }},
        {"8-bit, indices beyond the table and a fourth byte", [&](bool td) {
             // Row 0 uses indices 200 and 7 past the 3-entry table, and c carries a set high byte.
             // The reference through GetDibBits decides what colours these are.
             return MakeIndexed(6, 2, 8, {a, b, 0xFF000000 | c}, [](int x, int y) { return y ? x % 3 : x < 3 ? 200 : 7; }, td);
         }},
        {"8-bit, beyond the table where black is an entry", [&](bool td) {
             return MakeIndexed(6, 2, 8, {a, 0}, [](int x, int) { return x % 3 == 2 ? 9 : x % 2; }, td);
         }},
        {"8-bit, 5 colours", [](bool td) {
             // Indices 246..250 give 5 colours, so 4 bits.
             return MakeIndexed(11, 4, 8, DistinctTable(256), [](int x, int y) { return 250 - (x * 3 + y) % 5; }, td);
         }},
        {"8-bit, 17 colours: the depth stays", [](bool td) {
             // Indices 20..36 give 17 colours, one past what 4 bits hold, so 8 bits and the
             // 40-entry table stay.
             return MakeIndexed(17, 2, 8, DistinctTable(40), [](int x, int y) { return (x + y) % 17 + 20; }, td);
         }},
        {"4-bit in many bands, its second colour late", [](bool td) {
             // Index 2 appears only at x = 1000 in rows 1401..1499, so the second colour arrives
             // in late bands. Two colours give 1 bit.
             return MakeIndexed(2001, 1500, 4, DistinctTable(16), [](int x, int y) { return x == 1000 && y > 1400 ? 2 : 6; }, td);
         }},
        {"8-bit in many bands, colours first met late, repeated entries", [](bool td) {
             std::vector<RgbQuad> table;
             for (int i = 0; i < 256; ++i) table.push_back(Distinct(i % 12));
             // The table repeats 12 colours, so indices 241..255 and 7 map to at most 12 colours.
             // The 8 bits drop to 4.
             return MakeIndexed(2001, 1500, 8, table, [](int x, int y) { return x < 5 ? 255 - y / 100 : 7; }, td);
         }},
        {"8-bit in many bands, 200 colours", [](bool td) {
             return MakeIndexed(2001, 1500, 8, DistinctTable(256), [](int x, int y) { return (x / 3 + y * 7) % 200; }, td);
         }},
        {"8-bit, 3 colours, the third in the last row", [](bool td) {
             return MakeIndexed(301, 200, 8, DistinctTable(256), [](int x, int y) { return y == 199 && x == 300 ? 9 : x % 2 + 3; }, td);
         }},
        {"8-bit, the 17th colour in the last row", [](bool td) {
             return MakeIndexed(300, 300, 8, DistinctTable(256), [](int x, int y) { return y == 299 && x > 290 ? 100 : (x + y) % 16; }, td);
         }},
        {"8-bit, the 17th colour in row 20 of 300", [](bool td) {
             return MakeIndexed(300, 300, 8, DistinctTable(256), [](int x, int y) { return y == 20 && x > 290 ? 100 : (x + y) % 16; }, td);
         }},
        {"8-bit, repeated entries met, then 17 colours", [](bool td) {
             std::vector<RgbQuad> table = DistinctTable(256);
             // Rows 0 and 1 meet indices 0 and 1, one colour. Indices 5..21 add 17 more, so 18
             // colours keep 8 bits. This is the case ReducingIndexRows refuses as
             // NeedsWholePicture.
             table[1] = table[0];
             return MakeIndexed(40, 9, 8, table, [](int x, int y) { return y < 2 ? x % 2 : x % 17 + 5; }, td);
         }},
        {"8-bit, repeated entries met, 4 colours", [](bool td) {
             std::vector<RgbQuad> table = DistinctTable(256);
             // Here the rest adds indices 1..4, so 4 colours, and both entries of the shared
             // colour are met before 4 bits are reached.
             table[1] = table[0];
             return MakeIndexed(40, 9, 8, table, [](int x, int y) { return y < 2 ? x % 2 : x % 4 + 1; }, td);
         }},
    };
}

// One byte a pixel of a palette bitmap's indices, rows in memory order.
std::vector<uint8_t> IndexBytes(const ImageBitmap& b)
{
    std::vector<uint8_t> bytes;
    const int depth = b.BitCount();
    for (int r = 0; r < b.Height(); ++r) {
        const uint8_t* row = b.Bits() + static_cast<size_t>(r) * b.Stride();
        for (int x = 0; x < b.Width(); ++x) {
            const int bit = x * depth;
            // Unpacks from the high bits with a mask of depth ones. Rows are taken by stride from
            // Bits(), so padding is never read.
            bytes.push_back(static_cast<uint8_t>((row[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1)));
        }
    }
    return bytes;
}

}  // namespace

TEST(MinimizeBitDepth, PaletteSourcesGiveWhatTheirTrueColourPixelsGive)
{
    for (const PaletteCase& c : PaletteCases()) {
        for (bool topDown : {false, true}) {
            const std::string name = std::string(c.name) + (topDown ? ", top-down" : ", bottom-up");
            ImageBitmap bitmap = c.make(topDown);
            // Taken before MinimizeBitDepth changes the bitmap in place.
            const Minimized expected = ThroughTrueColor(bitmap);
            const int depth = bitmap.BitCount();
            const std::vector<RgbQuad> table = bitmap.ColorTable();
            const uint8_t* before = bitmap.Bits();
            EXPECT_EQ(MinimizeBitDepth(bitmap), expected.result) << name;
            EXPECT_EQ(bitmap.IsTopDown(), topDown) << name;
            // A lower reference depth means the bitmap must match the reference byte for byte.
            // Otherwise the source is left whole, table included: the 17-colour case keeps all 40
            // entries.
            if (expected.bitmap.BitCount() < depth) {
                EXPECT_EQ(bitmap.BitCount(), expected.bitmap.BitCount()) << name;
                EXPECT_EQ(bitmap.ColorTable(), expected.bitmap.ColorTable()) << name;
                EXPECT_TRUE(SameBytes(bitmap, expected.bitmap)) << name;
            } else {
                EXPECT_EQ(bitmap.Bits(), before) << name << ": the depth stays, the bitmap too";
                EXPECT_EQ(bitmap.BitCount(), depth) << name;
                EXPECT_EQ(bitmap.ColorTable(), table) << name;
            }
        }
    }
}

// Rows handed over a band at a time give the bitmap MinimizeBitDepth keeps of the whole picture,
// whatever the bands; the one thing they cannot do is give back the indices of a picture that
// keeps its own depth after two entries of one colour were both met, which they say.
TEST(ReducingIndexRows, GivesWhatMinimizeBitDepthKeeps)
{
    for (const PaletteCase& c : PaletteCases()) {
        for (bool topDown : {false, true}) {
            const ImageBitmap source = c.make(topDown);
            ImageBitmap expected = source.Clone();
            MinimizeBitDepth(expected);
            const std::vector<uint8_t> indices = IndexBytes(source);
            const size_t width = static_cast<size_t>(source.Width());
            // A band of 4000 exceeds every height, so the whole picture goes in one Put, and
            // std::min cuts the last band short.
            for (int band : {1, 7, 4000}) {
                const std::string name = std::string(c.name) + (topDown ? ", top-down" : ", bottom-up") + ", bands of " +
                                         std::to_string(band);
                ReducingIndexRows rows(source.Width(), source.Height(), topDown, source.BitCount(), source.ColorTable());
                for (int first = 0; first < source.Height(); first += band)
                    if (!rows.Put(indices.data() + static_cast<size_t>(first) * width, width,
                                  std::min(band, source.Height() - first)))
                        break;
                // Refusal is allowed only where the whole picture keeps its source depth, and
                // Finish then gives an empty bitmap.
                if (rows.Failed() == ReducingIndexRows::Failure::NeedsWholePicture) {
                    EXPECT_EQ(expected.BitCount(), source.BitCount()) << name;
                    EXPECT_TRUE(rows.Finish().IsEmpty()) << name;
                    continue;
                }
                ASSERT_EQ(rows.Failed(), ReducingIndexRows::Failure::None) << name;
                const ImageBitmap kept = rows.Finish();
                ASSERT_EQ(kept.BitCount(), expected.BitCount()) << name;
                EXPECT_EQ(kept.IsTopDown(), topDown) << name;
                EXPECT_EQ(kept.ColorTable(), expected.ColorTable()) << name;
                // Indices are compared, not bytes, so the reducer's padding is free to differ.
                EXPECT_TRUE(IndexBytes(kept) == IndexBytes(expected)) << name;
            }
        }
    }
}

// Bands of a picture that ends at 4 bits hold no bitmap of the source's 8 bits on the way; one
// that ends at 8 bits moves there from 4 bits.
TEST(ReducingIndexRows, HoldsNoBitmapAtTheSourceDepthOnTheWay)
{
    if (!AllocationWatch::Supported()) GTEST_SKIP() << "needs the sanitizer's allocation hooks";
    for (const int colours : {5, 17}) {
        const ImageBitmap source =
            MakeIndexed(2000, 1500, 8, DistinctTable(256), [colours](int x, int y) { return (x + y / 3) % colours; });
        const std::vector<uint8_t> indices = IndexBytes(source);
        size_t peak = 0;
        ImageBitmap kept;
        {
            AllocationWatch watch;
            ReducingIndexRows rows(2000, 1500, false, 8, source.ColorTable());
            // Offsets are in memory order of the 8-bit indices, one byte a pixel, 2000 a row.
            for (int first = 0; first < 1500; first += 100) ASSERT_TRUE(rows.Put(indices.data() + first * 2000, 2000, 100));
            kept = rows.Finish();
            peak = watch.PeakBytes();
        }
        ASSERT_EQ(kept.BitCount(), colours == 5 ? 4 : 8);
        // At 4 bits the result is 1,500,000 bytes and the bound 1,593,750, so no 3,000,000-byte
        // 8-bit bitmap may exist on the way. At 8 bits the bound is 3,187,500.
        EXPECT_LE(peak, kept.ImageSize() + kept.ImageSize() / 16) << colours << " colours: peak " << peak;
    }
}

// Rows of 24-bit colour handed over a band at a time give the bitmap MinimizeBitDepth keeps of
// the whole 24-bit picture, at every count of colours and wherever a count is first passed.
TEST(ReducingColorRows, GivesWhatMinimizeBitDepthKeeps)
{
    struct Case {
        const char* name;
        std::function<RgbQuad(int x, int y)> color;
    };
    const Case cases[] = {
        {"one colour", [](int, int) { return RgbQuad{0x123456}; }},
        {"two colours", [](int x, int y) { return Distinct((x + y) % 2); }},
        {"3 colours, the third in the last row", [](int x, int y) { return Distinct(y == 119 && x == 80 ? 2 : x % 2); }},
        {"16 colours", [](int x, int y) { return Distinct((x / 3 + y) % 16); }},
        {"17 colours, the 17th in row 5", [](int x, int y) { return Distinct(y == 5 && x == 7 ? 16 : (x + y) % 16); }},
        {"256 colours", [](int x, int y) { return Distinct((x + 7 * y) % 256); }},
        {"257 colours, the last in the last row", [](int x, int y) { return Distinct(y == 119 && x == 3 ? 300 : (x + y) % 256); }},
        {"a photo", [](int x, int y) { return Distinct(x * 131 + y * 17); }},
    };
    for (const Case& c : cases)
        for (bool topDown : {false, true}) {
            const ImageBitmap source = MakeTrueColor(97, 120, c.color, topDown);
            ImageBitmap expected = source.Clone();
            MinimizeBitDepth(expected);
            for (int band : {1, 13, 500}) {
                const std::string name = std::string(c.name) + (topDown ? ", top-down" : ", bottom-up") + ", bands of " +
                                         std::to_string(band);
                ReducingColorRows rows(97, 120, topDown);
                for (int first = 0; first < 120; first += band)
                    ASSERT_TRUE(rows.Put(source.Bits() + static_cast<size_t>(first) * source.Stride(), source.Stride(),
                                         std::min(band, 120 - first)))
                        << name;
                const ImageBitmap kept = rows.Finish();
                ASSERT_EQ(kept.BitCount(), expected.BitCount()) << name;
                EXPECT_EQ(kept.IsTopDown(), topDown) << name;
                EXPECT_EQ(kept.ColorTable(), expected.ColorTable()) << name;
                // All bytes, padding included, must match the whole-picture result.
                EXPECT_TRUE(SameBytes(kept, expected)) << name;
            }
        }
}

TEST(MinimizeBitDepth, CountsAPaletteSourceWithoutACopyOfIt)
{
    if (!AllocationWatch::Supported()) GTEST_SKIP() << "needs the sanitizer's allocation hooks";
    // Four colours keep their four bits: nothing of the picture's size is taken.
    ImageBitmap four = MakeIndexed(2001, 1500, 4, DistinctTable(16), [](int x, int y) { return (x / 7 + y) % 4 + 3; });
    size_t peak = 0;
    {
        AllocationWatch watch;
        EXPECT_EQ(MinimizeBitDepth(four), 4);
        peak = watch.PeakBytes();
    }
    EXPECT_EQ(four.BitCount(), 4);
    // The 4-bit rows pad to 1004 bytes, so ImageSize is 1,506,000 and the bound 94,125, far below
    // any copy of the picture.
    EXPECT_LE(peak, four.ImageSize() / 16) << "peak " << peak << " for " << four.ImageSize();

    // Five colours at 8 bits: the 4-bit result is the only buffer of the picture's size.
    ImageBitmap five = MakeIndexed(2001, 1500, 8, DistinctTable(256), [](int x, int y) { return (x / 5 + y * 3) % 5 * 40; });
    {
        AllocationWatch watch;
        EXPECT_EQ(MinimizeBitDepth(five), 5);
        peak = watch.PeakBytes();
    }
    ASSERT_EQ(five.BitCount(), 4);
    EXPECT_LE(peak, five.ImageSize() + five.ImageSize() / 16) << "peak " << peak << " for " << five.ImageSize();
}

TEST(MinimizeBitDepth, EmptyBitmapCountsTwo)
{
    ImageBitmap empty;
    EXPECT_EQ(MinimizeBitDepth(empty), 2);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(PaletteHelpers, Rgb555Distance)
{
    // The result is the sum of squared 5-bit field differences: 31² × 3 = 2883, and 0x0421 holds 1
    // in each field, giving 3.
    EXPECT_EQ(Rgb555Distance(0x7FFF, 0x0000), 2883);
    EXPECT_EQ(Rgb555Distance(0x1234, 0x1234), 0);
    EXPECT_EQ(Rgb555Distance(0x0421, 0x0000), 3);
    // Bit 15 belongs to the top field with its sign.
    EXPECT_EQ(Rgb555Distance(static_cast<int16_t>(0x8000), 0), 32 * 32);
}

TEST(PaletteHelpers, CompareColorCountsSortsLargestFirstWithoutOverflow)
{
    // 0xFFFFFFFF and 0x80000000 against 0 would overflow an int difference. These rows check that
    // the order is largest first all the same.
    ColorCount records[] = {{1, 5}, {2, 9}, {3, 7}, {4, 0xFFFFFFFFu}, {5, 0}, {6, 0x80000000u}};
    std::qsort(records, std::size(records), sizeof(ColorCount), CompareColorCounts);
    const uint32_t expected[] = {0xFFFFFFFFu, 0x80000000u, 9, 7, 5, 0};
    for (size_t i = 0; i < std::size(records); ++i) EXPECT_EQ(records[i].count, expected[i]) << i;
    const ColorCount a{0, 3}, b{1, 3};
    // Equal counts compare as 0 whatever their first fields, so qsort may order such records
    // either way.
    EXPECT_EQ(CompareColorCounts(&a, &b), 0);
}
