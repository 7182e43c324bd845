/*
 * Builds the curve tracer's per-pixel cost in four steps. ComputeCostColors takes the rounded mean
 * colour of the anchors and its per-channel distance from the background. ComputeColorCost turns
 * each row into clamped colour distances. SmoothCostMap, run pass after pass over whole rows,
 * pulls each value up toward its larger neighbours. ComputeCostLimit reads the smoothed cost at
 * the anchors to derive the limit and the thin-line flag.
 */
#include "app/tracing/cost_map.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Channel 0 is blue, 1 is green and 2 is red, matching the byte order of the pixel words.
inline int Channel(uint32_t pixel, int c) { return static_cast<int>((pixel >> (8 * c)) & 0xFF); }

}  // namespace

CostColors ComputeCostColors(const uint32_t* pixels, int width, const std::vector<PixelPoint>& anchors,
                             Colorref background)
{
    CostColors colors;
    const int64_t n = static_cast<int64_t>(anchors.size());
    int64_t sum[3] = {0, 0, 0};
    for (const PixelPoint& a : anchors) {
        const uint32_t p = pixels[static_cast<size_t>(a.y) * static_cast<size_t>(width) + static_cast<size_t>(a.x)];
        for (int c = 0; c < 3; ++c) sum[c] += Channel(p, c);
    }
    const int bg[3] = {ColorrefBlue(background), ColorrefGreen(background), ColorrefRed(background)};
    for (int c = 0; c < 3; ++c) {
        // Rounded mean. For example, channel values 10 and 11 over n = 2 give (21 + 1) / 2 = 11.
        // With no anchors the colour stays 0.
        colors.curve[c] = n ? static_cast<int>((sum[c] + n / 2) / n) : 0;
        // No channel cost can exceed this. A background-coloured pixel therefore scores exactly
        // the sum of the clamps, which is the contrast.
        colors.clamp[c] = std::abs(colors.curve[c] - bg[c]);
        colors.contrast += colors.clamp[c];
    }
    return colors;
}

void ComputeColorCost(const uint32_t* row, int width, const CostColors& colors, int* cost)
{
    const int b = colors.curve[0], g = colors.curve[1], r = colors.curve[2];
    const int cb = colors.clamp[0], cg = colors.clamp[1], cr = colors.clamp[2];
    for (int x = 0; x < width; ++x) {
        const uint32_t p = row[x];
        cost[x] = std::min(std::abs(static_cast<int>(p & 0xFF) - b), cb) +
                  std::min(std::abs(static_cast<int>((p >> 8) & 0xFF) - g), cg) +
                  std::min(std::abs(static_cast<int>((p >> 16) & 0xFF) - r), cr);
    }
}

namespace {

// Adds neighbour value v with weight w when it is greater than c.
inline void Take(int c, int v, int w, int& weights, int& sum)
{
    // Branch-free: take is 0 or 1, so a neighbour that is not greater adds nothing to weights or
    // sum.
    const int take = v > c;
    weights += take * w;
    sum += take * w * v;
}

inline int Smooth(int c, int weights, int sum)
{
    // For example, c = 10 with one side neighbour of 24 gives (1000 + 14 * 24) / 114 = 1336 / 114
    // = 11. With no greater neighbour, c is returned unchanged.
    return weights ? (100 * c + sum) / (100 + weights) : c;
}

}  // namespace

bool SmoothCostMap(const int* above, const int* row, const int* below, int width, int ceiling, int* out)
{
    // Sums stay far inside int: values are at most 765, weights at most 96.
    bool changed = false;
    for (int x = 0; x < width; ++x) {
        const int c = row[x];
        // At the ceiling no neighbour can be greater, so the value is copied and skips the
        // neighbour reads.
        if (c >= ceiling) {
            out[x] = c;
            continue;
        }
        int weights = 0, sum = 0;
        // The left and right flags stop reads past either end of the row. A null above or below
        // row drops that whole row of neighbours.
        const bool left = x > 0, right = x + 1 < width;
        if (left) Take(c, row[x - 1], 14, weights, sum);
        if (right) Take(c, row[x + 1], 14, weights, sum);
        if (above) {
            Take(c, above[x], 14, weights, sum);
            if (left) Take(c, above[x - 1], 10, weights, sum);
            if (right) Take(c, above[x + 1], 10, weights, sum);
        }
        if (below) {
            Take(c, below[x], 14, weights, sum);
            if (left) Take(c, below[x - 1], 10, weights, sum);
            if (right) Take(c, below[x + 1], 10, weights, sum);
        }
        const int v = Smooth(c, weights, sum);
        // Integer division can leave c unchanged even with greater neighbours, so only actual
        // changes count. A false return means the row is at a fixed point.
        changed |= v != c;
        out[x] = v;
    }
    return changed;
}

CostLimit ComputeCostLimit(const int* smoothed, int width, const std::vector<PixelPoint>& anchors, int contrast)
{
    CostLimit limit;
    for (const PixelPoint& a : anchors)
        limit.maxCost = std::max(limit.maxCost,
                                 smoothed[static_cast<size_t>(a.y) * static_cast<size_t>(width) + static_cast<size_t>(a.x)]);
    // For example, maxCost 40 and contrast 300 give half 170 and limit min(120, 170) = 120, so
    // thin is true. With maxCost 100, limit is 200 and thin is false.
    limit.half = (limit.maxCost + contrast) >> 1;
    limit.limit = std::min(3 * limit.maxCost, limit.half);
    limit.thin = limit.half < 3 * limit.maxCost;
    return limit;
}
