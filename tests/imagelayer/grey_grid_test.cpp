/*
 * Checks RelaxChamferDistance against a Dijkstra search, and checks GreyGridPass, which thresholds
 * an image to 8-bit grey and darkens a halo around the black cells. The relaxation works in place
 * on a grid where 0 is black and kGreyGridFar is not yet reached. The pass tests read each result
 * as the kept grey times distance / 2048. The halo width n sets the orthogonal step to 2048 / n,
 * so about n orthogonal steps reach the cap of 2048.
 */
#include "imagelayer/formats/grey_grid.h"

#include "tests/support/codec_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <queue>

namespace {

ImageBitmap White(int width, int height)
{
    return MakeImage(width, height, [](int, int) { return 0xFFFFFFu; });
}

int GreyAt(const ImageBitmap& image, int x, int y) { return image.Row(y)[x]; }

// Shortest chamfer path to a black cell or out of the grid (outside counts as black next to
// every border cell orthogonally), capped at 2048: Dijkstra over the 8-neighbour graph.
std::vector<uint16_t> BruteForceChamfer(const std::vector<uint16_t>& grid, int w, int h, int n)
{
    // o is the orthogonal step and g the diagonal one: n = 3 gives 682 and 965, and n = 2048 gives
    // 1 and 1.
    const int o = 2048 / n, g = 2895872 / (n * 1000);
    std::vector<int> dist(grid.size(), 1 << 30);
    using Item = std::pair<int, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    auto offer = [&](int index, int d) {
        if (d < dist[index]) {
            dist[index] = d;
            queue.push({d, index});
        }
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int i = y * w + x;
            // Black cells start at 0, and every border cell starts at one orthogonal step, which
            // stands for the black outside; a black border cell keeps 0.
            if (grid[i] == 0) offer(i, 0);
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) offer(i, o);
        }
    while (!queue.empty()) {
        const auto [d, i] = queue.top();
        queue.pop();
        // An entry whose cell was lowered after it was pushed is stale and is skipped.
        if (d != dist[i]) continue;
        const int x = i % w, y = i / w;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if ((dx || dy) && nx >= 0 && ny >= 0 && nx < w && ny < h) offer(ny * w + nx, d + (dx && dy ? g : o));
            }
    }
    std::vector<uint16_t> out(grid.size());
    // Distances are capped at 2048, and taking the minimum with the input keeps black cells at 0.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint16_t>(std::min({dist[i], 2048, int{grid[i]}}));
    return out;
}

TEST(RelaxChamferDistance, StepsForThreePixels)
{
    // A 3x3 grid with one black corner: the centre is one diagonal step from it, its edge
    // neighbours one orthogonal step from the outside.
    std::vector<uint16_t> grid(9, kGreyGridFar);
    grid[0] = 0;
    RelaxChamferDistance(grid.data(), 3, 3, 3, nullptr);
    // For n = 3, the centre gets 965 diagonally from the black corner, which is less than the 1364
    // it would get through the border. The far corner gets 682 from the outside, and the top
    // middle gets 682 from the outside and from the corner alike.
    EXPECT_EQ(grid[4], 965);
    EXPECT_EQ(grid[8], 682);
    EXPECT_EQ(grid[1], 682);
}

TEST(RelaxChamferDistance, EqualsTheShortestChamferPath)
{
    std::mt19937 random(42);
    for (int round = 0; round < 40; ++round) {
        const int w = 1 + static_cast<int>(random() % 23), h = 1 + static_cast<int>(random() % 17);
        const int n = std::vector<int>{1, 2, 3, 5, 8, 17, 2048}[random() % 7];
        std::vector<uint16_t> grid(static_cast<size_t>(w) * h);
        // About one cell in ten is black, and widths and heights from 1 upward cover single rows
        // and columns.
        for (uint16_t& v : grid) v = random() % 10 == 0 ? 0 : kGreyGridFar;
        const std::vector<uint16_t> expected = BruteForceChamfer(grid, w, h, n);
        RelaxChamferDistance(grid.data(), w, h, n, nullptr);
        EXPECT_EQ(grid, expected) << w << "x" << h << " n=" << n;
    }
}

TEST(GreyGridPass, WhiteImageGetsAFrameOfTheHaloWidth)
{
    ImageBitmap image = White(12, 10);
    GreyGridPass(image, 3, false, 128, nullptr);
    // The pass leaves an 8-bit, bottom-up grey image with a 256-entry grey table.
    ASSERT_EQ(image.BitCount(), 8);
    EXPECT_FALSE(image.IsTopDown());
    EXPECT_EQ(image.ColorTable().size(), 256u);
    EXPECT_EQ(image.ColorTable()[200], MakeRgbQuad(200, 200, 200));
    // With n = 3, row 5 gets distances 682, 1364 and 2046 from either side and then the cap of
    // 2048, each shown as 255 × d / 2048.
    const int ring[] = {255 * 682 / 2048, 255 * 1364 / 2048, 255 * 2046 / 2048, 255, 255, 255};
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(GreyAt(image, x, 5), ring[x]) << x;
        EXPECT_EQ(GreyAt(image, 11 - x, 5), ring[x]) << x;
    }
    // The top row is one orthogonal step from the outside above it.
    EXPECT_EQ(GreyAt(image, 6, 0), ring[0]);
}

TEST(GreyGridPass, ThresholdAndHalo)
{
    // Grey 90 is at or below the threshold and turns black; its neighbours darken.
    ImageBitmap image = MakeImage(9, 9, [](int x, int y) { return x == 4 && y == 4 ? 0x5A5A5Au : 0xC8C8C8u; });
    GreyGridPass(image, 2, false, 90, nullptr);
    EXPECT_EQ(GreyAt(image, 4, 4), 0);
    // The kept grey 200 of the neighbours is scaled by 1024 / 2048 orthogonally and by 1448 / 2048
    // diagonally.
    EXPECT_EQ(GreyAt(image, 5, 4), 200 * 1024 / 2048);
    EXPECT_EQ(GreyAt(image, 5, 5), 200 * 1448 / 2048);
}

TEST(GreyGridPass, CancelBeforeTheCallGivesTheThresholdedImage)
{
    ImageBitmap image = MakeImage(6, 5, [](int x, int y) { return static_cast<RgbQuad>((x * 40 + y) * 0x010101); });
    const std::atomic<bool> cancel{true};
    GreyGridPass(image, 4, false, 100, &cancel);
    ASSERT_EQ(image.BitCount(), 8);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const int grey = x * 40 + y;
            // With cancel already set, only the threshold step shows: greys at or below 100 become
            // 0 and the rest keep their value. For example, (2, 4) is 84 and turns black, while
            // (3, 0) is 120 and stays.
            EXPECT_EQ(GreyAt(image, x, y), grey > 100 ? grey : 0) << x << "," << y;
        }
}

TEST(GreyGridPass, HaloWidthOutsideItsRangeChangesNothing)
{
    // Widths of 0, negative or above 2048 return at once: the bitmap keeps its 24-bit depth and
    // its pixel buffer. An empty bitmap stays empty.
    for (int n : {0, -1, 2049, 1 << 30}) {
        ImageBitmap image = White(4, 4);
        const uint8_t* before = image.Bits();
        GreyGridPass(image, n, true, 128, nullptr, 1);
        EXPECT_EQ(image.BitCount(), 24) << n;
        EXPECT_EQ(image.Bits(), before) << n;
    }
    ImageBitmap empty;
    GreyGridPass(empty, 3, false, 128, nullptr);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(GreyGridPass, RandomWalksRepeatWithTheSameSeed)
{
    auto run = [](uint32_t seed) {
        ImageBitmap image = MakeImage(40, 30, [](int x, int y) { return (x - 20) * (x - 20) + (y - 15) * (y - 15) < 40 ? 0u : 0xFFFFFFu; });
        GreyGridPass(image, 6, true, 128, nullptr, seed);
        return std::vector<uint8_t>(image.Bits(), image.Bits() + image.ImageSize());
    };
    const auto first = run(5);
    // With the third argument true, the same seed must give the same bytes, and the result must
    // hold more black pixels than a pass with it false.
    EXPECT_EQ(run(5), first);
    ImageBitmap plain = MakeImage(40, 30, [](int x, int y) { return (x - 20) * (x - 20) + (y - 15) * (y - 15) < 40 ? 0u : 0xFFFFFFu; });
    GreyGridPass(plain, 6, false, 128, nullptr);
    EXPECT_LE(std::count(first.begin(), first.end(), 0), 40 * 30);
    EXPECT_GT(std::count(first.begin(), first.end(), 0), std::count(plain.Bits(), plain.Bits() + plain.ImageSize(), 0))
        << "the walks roughen the black";
}

}  // namespace
