#include "imagelayer/bitdepth.h"

#include "tests/support/allocation_watch.h"
#include "tests/support/pixel_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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
        const int y = b.IsTopDown() ? r : b.Height() - 1 - r;
        for (int x = 0; x < b.Width(); ++x) {
            const RgbQuad c = GetPixelColor(b, x, y);
            if (!seen.insert(c).second) continue;
            if (table.size() == 256) return {};
            table.push_back(c);
        }
    }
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
             ImageBitmap b = ImageBitmap::Create(300, 1, 16, false);
             for (int x = 0; x < 300; ++x) { b.Row(0)[2 * x] = static_cast<uint8_t>(x); b.Row(0)[2 * x + 1] = static_cast<uint8_t>(x >> 8); }
             return b;
         }, 1 << 24, 16, true},
        {"8-bit, every entry black", [] {
             ImageBitmap b = ImageBitmap::Create(4, 1, 8, false, std::vector<RgbQuad>(256, 0));
             b.Row(0)[1] = 7; b.Row(0)[2] = 200;
             return b;
         }, 1, 1, false},
        {"1-bit, 2 colours", [] {
             ImageBitmap b = ImageBitmap::Create(8, 1, 1, false, {0xFF0000, 0x00FF00});
             b.Row(0)[0] = 0x0F;
             return b;
         }, 2, 1, true},
        {"32-bit, 1 colour", [] { return MakeTrueColor(3, 3, [](int, int) { return 0x123456u; }, true, 32); }, 1, 1, false},
    };
    for (const Case& c : cases) {
        ImageBitmap b = c.make();
        const auto colors = PixelColors(b);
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
    eightWithTable.Row(0)[0] = 9;
    eightWithTable.Row(0)[2] = 4;
    EXPECT_EQ(MinimizeBitDepth(eightWithTable), 3);
    EXPECT_EQ(eightWithTable.BitCount(), 4);
    EXPECT_EQ(eightWithTable.ColorTable(), (std::vector<RgbQuad>{0xAA0000, 0x111111, 0x00BB00}));
}

TEST(MinimizeBitDepth, PacksFromTheHighBits)
{
    ImageBitmap b = MakeTrueColor(5, 1, [](int x, int) { return Distinct(x); });
    EXPECT_EQ(MinimizeBitDepth(b), 5);
    ASSERT_EQ(b.BitCount(), 4);
    EXPECT_EQ(b.Stride(), 4u);
    EXPECT_EQ(b.Bits()[0], 0x01);
    EXPECT_EQ(b.Bits()[1], 0x23);
    EXPECT_EQ(b.Bits()[2], 0x40);

    ImageBitmap one = MakeTrueColor(10, 1, [](int x, int) { return x == 1 || x == 9 ? 0xFFFFFFu : 0u; });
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
        EXPECT_LE(peak, b.ImageSize() + b.ImageSize() / 5) << "peak " << peak << " for " << b.ImageSize();
    }
}

TEST(MinimizeBitDepth, EmptyBitmapCountsTwo)
{
    ImageBitmap empty;
    EXPECT_EQ(MinimizeBitDepth(empty), 2);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(PaletteHelpers, Rgb555Distance)
{
    EXPECT_EQ(Rgb555Distance(0x7FFF, 0x0000), 2883);
    EXPECT_EQ(Rgb555Distance(0x1234, 0x1234), 0);
    EXPECT_EQ(Rgb555Distance(0x0421, 0x0000), 3);
    // Bit 15 belongs to the top field with its sign.
    EXPECT_EQ(Rgb555Distance(static_cast<int16_t>(0x8000), 0), 32 * 32);
}

TEST(PaletteHelpers, CompareColorCountsSortsLargestFirstWithoutOverflow)
{
    ColorCount records[] = {{1, 5}, {2, 9}, {3, 7}, {4, 0xFFFFFFFFu}, {5, 0}, {6, 0x80000000u}};
    std::qsort(records, std::size(records), sizeof(ColorCount), CompareColorCounts);
    const uint32_t expected[] = {0xFFFFFFFFu, 0x80000000u, 9, 7, 5, 0};
    for (size_t i = 0; i < std::size(records); ++i) EXPECT_EQ(records[i].count, expected[i]) << i;
    const ColorCount a{0, 3}, b{1, 3};
    EXPECT_EQ(CompareColorCounts(&a, &b), 0);
}
