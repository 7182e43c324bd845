#include "appcore/image/image_statistics.h"

#include "tests/support/allocation_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

namespace {

ImageBitmap Filled(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    ImageBitmap image = ImageBitmap::Create(w, h, 24, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image.Row(y) + 3 * x;
            p[0] = b; p[1] = g; p[2] = r;
        }
    return image;
}

void SetPixel(ImageBitmap& image, int x, int y, uint8_t r, uint8_t g, uint8_t b)
{
    uint8_t* p = image.Row(y) + 3 * x;
    p[0] = b; p[1] = g; p[2] = r;
}

// The statistics exactly as first designed: an int mask and every offset visited per pixel.
std::vector<double> NaiveStatistics(const ImageBitmap& image, Colorref bg)
{
    const int W = image.Width(), H = image.Height(), N = StatisticsBinCount(W, H);
    std::vector<double> out(N, 0);
    std::vector<int> fg(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            RgbQuad q = GetPixelColor(image, x, y);
            int dr = QuadRed(q) - ColorrefRed(bg), dg = QuadGreen(q) - ColorrefGreen(bg), db = QuadBlue(q) - ColorrefBlue(bg);
            fg[y * W + x] = dr * dr + dg * dg + db * db > 7500;
        }
    std::vector<long long> hist(N, 0);
    for (int y = 0; y < H - N; ++y)
        for (int x = 0; x < W - N; ++x) {
            if (!fg[y * W + x]) continue;
            for (int k = 0; k < N; ++k) hist[k] += fg[y * W + x + k];
            for (int r = 1; r < N; ++r) hist[r] += fg[(y + r) * W + x];
        }
    for (int d = 0; d < N; ++d) out[d] = hist[d] / ((d == 0 ? 1.0 : 2.0) * (W - N) * (H - N));
    return out;
}

// Every 7th pixel in reading order through GetPixelColor, the most frequent value per channel.
Colorref NaiveBackground(const ImageBitmap& image)
{
    std::array<std::array<long long, 256>, 3> counts{};
    const long long pixels = static_cast<long long>(image.Width()) * image.Height();
    for (long long i = 0; i < pixels; i += 7) {
        const RgbQuad q = GetPixelColor(image, static_cast<int>(i % image.Width()), static_cast<int>(i / image.Width()));
        ++counts[0][QuadRed(q)];
        ++counts[1][QuadGreen(q)];
        ++counts[2][QuadBlue(q)];
    }
    auto top = [](const std::array<long long, 256>& c) { return static_cast<int>(std::max_element(c.begin(), c.end()) - c.begin()); };
    return MakeColorref(top(counts[0]), top(counts[1]), top(counts[2]));
}

// One form a picture's rows take in memory.
struct RowShape {
    const char* name;
    int bitCount;
    int tableSize;  // 0 without a table; shorter than the depth allows leaves indices past it black
    const ChannelMasks* masks;
};

// A picture of `shape` whose raw pixels are mostly one "paper" value and otherwise random bytes
// (indices past a short table, a 32-bit pixel's fourth byte and the padding after the last
// pixel of a row included), so every road of the fast rows meets what the slow ones read.
ImageBitmap RandomPicture(const RowShape& shape, int w, int h, bool topDown, unsigned inkPercent, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<RgbQuad> table;
    for (int i = 0; i < shape.tableSize; ++i) table.push_back(i == 0 ? 0xF0F0F0 : rng() & 0xFFFFFF);
    ImageBitmap image = ImageBitmap::Create(w, h, shape.bitCount, topDown, table, shape.masks);
    std::vector<uint8_t> paper(4);
    for (uint8_t& byte : paper) byte = static_cast<uint8_t>(rng());
    for (int y = 0; y < h; ++y) {
        uint8_t* row = image.Row(y);
        for (size_t b = 0; b < image.Stride(); ++b) row[b] = static_cast<uint8_t>(rng());
        if (shape.bitCount < 8) continue;  // random indices; the paper is whatever index repeats most
        const size_t bytes = static_cast<size_t>(shape.bitCount / 8);
        for (int x = 0; x < w; ++x)
            if (rng() % 100 >= inkPercent) std::memcpy(row + bytes * x, paper.data(), bytes);
    }
    return image;
}

}  // namespace

// The background and the foreground mask read the rows of each form in place; what they find
// must be what the pixel-by-pixel reading finds, at every depth, row order and edge width.
TEST(ImageStatistics, EveryRowFormMatchesThePixelByPixelReading)
{
    const RowShape shapes[] = {
        {"1-bit", 1, 2, nullptr},       {"1-bit, one entry", 1, 1, nullptr}, {"4-bit", 4, 16, nullptr},
        {"4-bit, 5 entries", 4, 5, nullptr}, {"8-bit", 8, 256, nullptr},     {"8-bit, 40 entries", 8, 40, nullptr},
        {"16-bit 5-5-5", 16, 0, &kMasks555}, {"16-bit 5-6-5", 16, 0, &kMasks565}, {"24-bit", 24, 0, nullptr},
        {"32-bit 8-8-8", 32, 0, &kMasks888}, {"32-bit 5-6-5", 32, 0, &kMasks565},
    };
    unsigned seed = 1;
    for (const RowShape& shape : shapes)
        for (const bool topDown : {false, true})
            for (auto [w, h] : {std::pair{11, 11}, std::pair{63, 20}, std::pair{64, 13}, std::pair{65, 40},
                                      std::pair{129, 31}, std::pair{203, 14}}) {
                const ImageBitmap image = RandomPicture(shape, w, h, topDown, 25, ++seed);
                ASSERT_FALSE(image.IsEmpty()) << shape.name;
                const Colorref background = DetectBackgroundColor(image);
                EXPECT_EQ(background, NaiveBackground(image)) << shape.name << " " << w << " x " << h;
                // Against the paper and against black, so both few and many pixels count.
                for (const Colorref against : {background, Colorref{0}})
                    EXPECT_EQ(ComputeImageStatistics(image, against), NaiveStatistics(image, against))
                        << shape.name << (topDown ? " top-down " : " bottom-up ") << w << " x " << h;
            }
}

// From about 3250 pixels on both sides the bins reach past one 64-bit word to the right.
TEST(ImageStatistics, BinsBeyondAWordMatchTheDirectCount)
{
    const RowShape shape{"24-bit", 24, 0, nullptr};
    const ImageBitmap image = RandomPicture(shape, 3301, 3260, false, 1, 7);
    const Colorref background = DetectBackgroundColor(image);
    ASSERT_GT(StatisticsBinCount(image.Width(), image.Height()), 64);
    EXPECT_EQ(ComputeImageStatistics(image, background), NaiveStatistics(image, background));
}

// The foreground mask is made a band of rows at a time: of a 1-bit picture, a mask of the whole
// would be as large as the picture itself (a 512 MB XBM at the cap peaked at twice its bitmap).
TEST(ImageStatistics, TakeTheForegroundMaskABandAtATime)
{
    if (!AllocationWatch::Supported()) GTEST_SKIP() << "needs the sanitizer's allocation hooks";
    ImageBitmap image = ImageBitmap::Create(2048, 20000, 1, true, {0xFFFFFF, 0});
    for (int y = 0; y < image.Height(); y += 3) image.Row(y)[y % 256] = 0x81;
    const size_t wholeMask = image.ImageSize();
    size_t peak = 0;
    {
        AllocationWatch watch;
        const std::vector<double> stats = ComputeImageStatistics(image, kWhite);
        peak = watch.PeakBytes();
        ASSERT_GT(stats[0], 0.0);
    }
    EXPECT_LE(peak, wholeMask / 2) << "peak " << peak << " against a whole mask of " << wholeMask;
}

TEST(BackgroundColor, MostFrequentValuePerChannelWithLowestOnTies)
{
    EXPECT_EQ(DetectBackgroundColor(Filled(9, 5, 10, 20, 30)), MakeColorref(10, 20, 30));

    // Samples are pixels 0 and 7 of a 14-pixel row: one red-ish, one blue-ish: each channel ties.
    ImageBitmap image = Filled(14, 1, 0, 0, 0);
    SetPixel(image, 0, 0, 200, 10, 90);
    SetPixel(image, 7, 0, 100, 50, 30);
    EXPECT_EQ(DetectBackgroundColor(image), MakeColorref(100, 10, 30));
}

TEST(BackgroundColor, SamplesRunAcrossRowEnds)
{
    // 5 wide: samples 0, 7, 14 are (0,0), (2,1), (4,2).
    ImageBitmap image = Filled(5, 3, 0, 0, 0);
    SetPixel(image, 2, 1, 9, 9, 9);
    SetPixel(image, 4, 2, 9, 9, 9);
    EXPECT_EQ(DetectBackgroundColor(image), MakeColorref(9, 9, 9));
}

// Large images are counted in bands of rows on several cores. Red is 1 on the earlier samples
// and 2 on the later ones, green the other way round, 2 winning each by a sample or two; pixels
// that are no samples are 3. A band counted twice or missed, or a sample off its place, turns
// a channel.
TEST(BackgroundColor, LargeImagesCountEverySampleOnce)
{
    for (auto [w, h] : {std::pair{601, 900}, std::pair{3000, 200}}) {
        ImageBitmap image = Filled(w, h, 3, 3, 3);
        const size_t samples = (static_cast<size_t>(w) * h + 6) / 7;
        for (size_t s = 0; s < samples; ++s) {
            const int x = static_cast<int>(7 * s % w), y = static_cast<int>(7 * s / w);
            const bool early = s < (samples - 1) / 2, late = s >= samples - (samples - 1) / 2;
            SetPixel(image, x, y, early ? 1 : 2, late ? 1 : 2, 0);
        }
        EXPECT_EQ(DetectBackgroundColor(image), MakeColorref(2, 2, 0)) << w << " x " << h;
    }
}

TEST(ImageStatistics, MatchesTheDirectCountOnRandomInk)
{
    for (auto [w, h] : {std::pair{73, 61}, std::pair{130, 600}, std::pair{601, 520}}) {
        ImageBitmap image = Filled(w, h, 255, 255, 255);
        std::mt19937 rng(w * 31 + h);
        for (int i = 0; i < w * h / 6; ++i) SetPixel(image, rng() % w, rng() % h, 0, 0, rng() % 90);
        const auto fast = ComputeImageStatistics(image, kWhite);
        const auto naive = NaiveStatistics(image, kWhite);
        ASSERT_EQ(fast.size(), naive.size());
        for (size_t d = 0; d < fast.size(); ++d) EXPECT_DOUBLE_EQ(fast[d], naive[d]) << w << "x" << h << " bin " << d;
    }
}

TEST(ImageStatistics, TinyImagesGiveZerosAndKeepTheWindowSize)
{
    for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 400}, std::pair{10, 10}, std::pair{11, 10}}) {
        const auto stats = ComputeImageStatistics(Filled(w, h, 0, 0, 0), kWhite);
        ASSERT_EQ(stats.size(), 10u);
        for (double v : stats) EXPECT_EQ(v, 0.0);
        EXPECT_EQ(ComputeAutoWindowSize(stats, 13), 13);
    }
}

TEST(ImageStatistics, AutoWindowSizeOfASquareIsItsTypicalWidth)
{
    ImageBitmap image = Filled(500, 500, 255, 255, 255);
    for (int y = 200; y < 210; ++y)
        for (int x = 200; x < 210; ++x) SetPixel(image, x, y, 0, 0, 0);
    EXPECT_EQ(ComputeAutoWindowSize(ComputeImageStatistics(image, kWhite), 10), 7);
}

TEST(ImageStatistics, AutoWindowSizeKeepsItsValueWhenNothingFallsBelowTheLimit)
{
    EXPECT_EQ(ComputeAutoWindowSize({1.0, 0.9, 0.5, 0.36}, 4), 4);
    EXPECT_EQ(ComputeAutoWindowSize({1.0, 0.9, 0.34}, 4), 2);
    EXPECT_EQ(ComputeAutoWindowSize({0.0, 0.0, 0.0}, 4), 4);
}
