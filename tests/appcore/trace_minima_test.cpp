// The tracer's minima stage takes its windows' minima from a sliding minimum; these tests hold
// it to the plain reading: every pixel of the window looked at, in the same scan order.

#include "appcore/tracing/trace_graph.h"
#include "appcore/tracing/window_minimum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using Map = std::vector<CostValue>;

// Noise, or smooth valleys with plateaus of equal cost, which make ties in the scan order, or
// paper (765) with scattered pixels at 119 ... 121 around a limit of 120.
enum class Kind { Noise, Plateaus, Sparse };

Map MakeMap(int w, int h, unsigned seed, Kind kind)
{
    std::mt19937 random(seed);
    Map map(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            CostValue& v = map[static_cast<size_t>(y) * w + x];
            if (kind == Kind::Sparse) {
                v = static_cast<CostValue>(random() % 40 == 0 ? 119 + random() % 3 : 765);
            } else if (kind == Kind::Plateaus) {
                const int valley = std::abs((x * 3 + y * 5 + static_cast<int>(seed)) % 37 - 18);
                v = static_cast<CostValue>(std::min(valley, 12) * 20 + (random() % 4 == 0 ? random() % 3 : 0));
            } else {
                v = static_cast<CostValue>(random() % 300);
            }
        }
    return map;
}

CostValue PlainWindowMinimum(const Map& map, int w, int h, int x, int y, int64_t r)
{
    CostValue least = INT16_MAX;
    for (int64_t yy = std::max<int64_t>(0, y - r); yy <= std::min<int64_t>(h - 1, y + r); ++yy)
        for (int64_t xx = std::max<int64_t>(0, x - r); xx <= std::min<int64_t>(w - 1, x + r); ++xx)
            least = std::min(least, map[static_cast<size_t>(yy) * w + static_cast<size_t>(xx)]);
    return least;
}

// The minima stage as written out plainly: even cell rows, then odd ones, each scanned row by
// row from the left; a pixel below the limit whose window holds nothing below it is a node,
// marked -1, and the scan skips r pixels.
std::vector<PixelPoint> PlainMinima(Map& map, const TraceGrid& grid, int limit)
{
    std::vector<PixelPoint> nodes;
    const int w = grid.width, h = grid.height;
    for (int parity = 0; parity < 2; ++parity)
        for (int cellRow = parity; cellRow < grid.cellsY; cellRow += 2)
            for (int64_t y = static_cast<int64_t>(cellRow) * grid.cellSize;
                 y < std::min<int64_t>(h, static_cast<int64_t>(cellRow + 1) * grid.cellSize); ++y)
                for (int64_t x = 0; x < w;) {
                    CostValue& c = map[static_cast<size_t>(y) * w + static_cast<size_t>(x)];
                    if (c < limit && PlainWindowMinimum(map, w, h, static_cast<int>(x), static_cast<int>(y), grid.radius) >= c) {
                        nodes.push_back({static_cast<int>(x), static_cast<int>(y)});
                        c = -1;
                        x += grid.radius;
                    } else {
                        ++x;
                    }
                }
    return nodes;
}

TEST(TraceMinima, SlidingWindowMinimumEqualsThePlainOne)
{
    const std::atomic<bool> stop{false};
    // Widths below, at and across the 64-column strips; radii from 1 past the image's size.
    struct Case { int w, h, r; };
    for (const Case c : {Case{1, 1, 1}, Case{1, 9, 2}, Case{9, 1, 3}, Case{64, 5, 1}, Case{130, 37, 2},
                         Case{70, 70, 11}, Case{200, 3, 40}, Case{33, 80, 79}, Case{17, 12, 1 << 29}}) {
        const Map map = MakeMap(c.w, c.h, static_cast<unsigned>(c.w * 31 + c.r), Kind::Noise);
        Map out(map.size());
        ASSERT_TRUE(SquareWindowMinimum(map.data(), c.w, c.h, c.r, stop, out.data()));
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                ASSERT_EQ(out[static_cast<size_t>(y) * c.w + x], PlainWindowMinimum(map, c.w, c.h, x, y, c.r))
                    << c.w << "x" << c.h << " r " << c.r << " at " << x << "," << y;
    }
}

TEST(TraceMinima, SameNodesAndMarksAsThePlainScan)
{
    const std::atomic<bool> stop{false};
    // Cell sizes 3 to beyond the image (r = 1 up to r > both sides), noise, plateaus and sparse
    // candidates just below the limit, limits that take few or most pixels.
    using K = Kind;
    struct Case { int w, h, k, limit; Kind kind; };
    for (const Case c : {Case{1, 1, 3, 1, K::Noise}, Case{7, 1, 3, 300, K::Noise}, Case{1, 40, 3, 300, K::Plateaus},
                         Case{97, 61, 3, 120, K::Noise}, Case{97, 61, 3, 300, K::Plateaus},
                         Case{130, 70, 11, 150, K::Plateaus}, Case{130, 70, 11, 300, K::Noise},
                         Case{130, 70, 11, 120, K::Sparse}, Case{90, 90, 21, 300, K::Plateaus},
                         Case{150, 90, 21, 120, K::Sparse}, Case{120, 50, 101, 250, K::Plateaus},
                         Case{40, 30, 1001, 300, K::Noise}, Case{40, 30, 1001, 300, K::Plateaus}}) {
        const TraceGrid grid(c.w, c.h, c.k);
        Map plain = MakeMap(c.w, c.h, static_cast<unsigned>(c.w + 7 * c.k), c.kind);
        Map sliding = plain;
        Map scratch(plain.size());
        const std::vector<PixelPoint> expected = PlainMinima(plain, grid, c.limit);
        std::vector<PixelPoint> nodes;
        ASSERT_TRUE(ExtractTraceNodes(sliding.data(), grid, c.limit, stop, nodes, scratch.data()));
        const std::string where = std::to_string(c.w) + "x" + std::to_string(c.h) + " K " + std::to_string(c.k) +
                                  " limit " + std::to_string(c.limit) + " kind " + std::to_string(static_cast<int>(c.kind));
        EXPECT_EQ(nodes, expected) << where;
        EXPECT_EQ(sliding, plain) << where;  // the -1 marks the bridges read
        if (c.w * c.h > 40) {
            EXPECT_FALSE(expected.empty()) << where;
        }
    }
}

}  // namespace
