#include "appcore/tracing/cost_map.h"

#include "base/parallel_ranges.h"

#include <algorithm>
#include <cstdlib>

namespace {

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
        colors.curve[c] = n ? static_cast<int>((sum[c] + n / 2) / n) : 0;
        colors.contrast += std::abs(colors.curve[c] - bg[c]);
    }
    return colors;
}

void ComputeColorCost(const uint32_t* row, int width, const CostColors& colors, CostValue* cost)
{
    // Capped once at the contrast, not per channel: a per-channel cap drops every channel in
    // which the curve matches the paper, so a green stroke would cost a red curve little more
    // than a quarter of the paper and a trace would wander onto it.
    const int b = colors.curve[0], g = colors.curve[1], r = colors.curve[2];
    const int contrast = colors.contrast;
    for (int x = 0; x < width; ++x) {
        const uint32_t p = row[x];
        const int d = std::abs(static_cast<int>(p & 0xFF) - b) + std::abs(static_cast<int>((p >> 8) & 0xFF) - g) +
                      std::abs(static_cast<int>((p >> 16) & 0xFF) - r);
        cost[x] = static_cast<CostValue>(std::min(d, contrast));
    }
}

namespace {

// Adds neighbour value v with weight w when it is greater than c.
inline void Take(int c, int v, int w, int& weights, int& sum)
{
    const int take = v > c;
    weights += take * w;
    sum += take * w * v;
}

inline int Smooth(int c, int weights, int sum)
{
    return weights ? (100 * c + sum) / (100 + weights) : c;
}

// Smooths out[x0 .. x1) of one row; reports whether a value changed and whether all source and
// result values of the stretch hold the ceiling.
void SmoothStretch(const CostValue* above, const CostValue* row, const CostValue* below, int width, int x0, int x1,
                   int ceiling, CostValue* out, bool& changed, bool& settled)
{
    // Sums stay far inside int: values are at most 765, weights at most 96.
    bool allCeiling = true;
    for (int x = x0; x < x1; ++x) {
        const int c = row[x];
        if (c >= ceiling) {
            out[x] = row[x];
            continue;
        }
        allCeiling = false;
        int weights = 0, sum = 0;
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
        changed |= v != c;
        out[x] = static_cast<CostValue>(v);
    }
    // A value below the ceiling in the result was below it in the source too (values only rise).
    settled = allCeiling;
}

}  // namespace

bool SmoothCostMap(const CostValue* above, const CostValue* row, const CostValue* below, int width, int ceiling,
                   CostValue* out)
{
    bool changed = false, settled = false;
    SmoothStretch(above, row, below, width, 0, width, ceiling, out, changed, settled);
    return changed;
}

size_t CostSmoother::FlagBytes(int width, int height)
{
    // Four flags per stretch: settled, changed now and before, and to be smoothed.
    return 4 * static_cast<size_t>((width + kStretch - 1) / kStretch) * static_cast<size_t>(height);
}

CostSmoother::CostSmoother(CostValue* front, CostValue* back, int width, int height, int ceiling)
    : front_(front), back_(back), width_(width), height_(height), ceiling_(ceiling),
      stretches_((width + kStretch - 1) / kStretch),
      settled_(static_cast<size_t>(stretches_) * static_cast<size_t>(height), 0),
      changed_(settled_.size(), 1), changedBefore_(settled_.size(), 1), work_(settled_.size(), 0)
{
}

bool CostSmoother::Pass(const std::atomic<bool>& stop, bool& changed)
{
    std::atomic<bool> anyChange{false};
    std::swap(changed_, changedBefore_);
    const int n = stretches_;
    const bool done = StoppableParallelFor(height_, stop, [&](int y) {
        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width_);
        const CostValue* above = y > 0 ? front_ + at - width_ : nullptr;
        const CostValue* below = y + 1 < height_ ? front_ + at + width_ : nullptr;
        const size_t first = static_cast<size_t>(y) * static_cast<size_t>(n);
        uint8_t* settled = settled_.data() + first;
        uint8_t* changedNow = changed_.data() + first;
        // A stretch is worth smoothing when it has not settled and something in it or beside,
        // above or below it changed in the last pass; rows and stretches outside the map count
        // as still. A still stretch's values stay, and both buffers hold them. Whole-row byte
        // operations find the stretches, so rows with little work cost little.
        const uint8_t* before = changedBefore_.data() + first;
        const uint8_t* beforeAbove = y > 0 ? before - n : nullptr;
        const uint8_t* beforeBelow = y + 1 < height_ ? before + n : nullptr;
        uint8_t* work = work_.data() + first;
        for (int s = 0; s < n; ++s)
            work[s] = static_cast<uint8_t>(before[s] | (beforeAbove ? beforeAbove[s] : 0) |
                                           (beforeBelow ? beforeBelow[s] : 0));
        uint8_t left = 0;
        for (int s = 0; s < n; ++s) {
            const uint8_t middle = work[s], right = s + 1 < n ? work[s + 1] : 0;
            work[s] = static_cast<uint8_t>((left | middle | right) & (settled[s] ^ 1));
            left = middle;
        }
        std::fill(changedNow, changedNow + n, uint8_t{0});
        bool rowChanged = false;
        for (int s = 0; s < n; ++s) {
            if (!work[s]) continue;
            const int x0 = s * kStretch, x1 = std::min(width_, x0 + kStretch);
            bool stretchChanged = false, stretchSettled = false;
            SmoothStretch(above, front_ + at, below, width_, x0, x1, ceiling_, back_ + at, stretchChanged, stretchSettled);
            settled[s] = stretchSettled;
            changedNow[s] = stretchChanged;
            rowChanged |= stretchChanged;
        }
        // Stored once only: every row that wrote it would take the line, which holds what all
        // rows read, from every other thread.
        if (rowChanged && !anyChange.load(std::memory_order_relaxed)) anyChange.store(true, std::memory_order_relaxed);
        return !StopRequested(stop);
    });
    if (!done) return false;
    std::swap(front_, back_);
    changed = anyChange.load();
    return true;
}

CostLimit ComputeCostLimit(const CostValue* smoothed, int width, const std::vector<PixelPoint>& anchors, int contrast)
{
    CostLimit limit;
    for (const PixelPoint& a : anchors)
        limit.maxCost = std::max<int>(limit.maxCost,
                                 smoothed[static_cast<size_t>(a.y) * static_cast<size_t>(width) + static_cast<size_t>(a.x)]);
    limit.half = (limit.maxCost + contrast) >> 1;
    limit.limit = std::min(3 * limit.maxCost, limit.half);
    limit.thin = limit.half < 3 * limit.maxCost;
    return limit;
}
