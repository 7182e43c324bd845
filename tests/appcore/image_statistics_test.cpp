#include "appcore/image/image_statistics.h"

#include <gtest/gtest.h>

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

}  // namespace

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
