#include "appcore/data/point_pixel_index.h"

#include "base/parallel_ranges.h"

#include <algorithm>
#include <limits>
#include <chrono>
#include <cstdio>

namespace {

constexpr int kCellShift = 4;  // 16 x 16 pixels: a magnifier's window covers 1 to about 50 cells
// Points per block of the counting sort and of the scan: each block runs on one core.
constexpr size_t kBlock = size_t{1} << 16;

int64_t CellOf(int64_t pixel) { return pixel >> kCellShift; }  // floor, also below zero

// Neighbouring cells land in unrelated buckets (a finaliser of MurmurHash3).
uint32_t BucketOf(int64_t cellX, int64_t cellY, int bits)
{
    uint64_t k = uint64_t{static_cast<uint32_t>(cellX)} << 32 | static_cast<uint32_t>(cellY);
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return static_cast<uint32_t>(k >> (64 - bits));
}

size_t BlockCount(size_t n) { return (n + kBlock - 1) / kBlock; }

}  // namespace

std::vector<size_t> ScanPointsInside(const std::vector<DataPoint>& points, const PixelWindow& window)
{
    std::vector<std::vector<size_t>> found(BlockCount(points.size()));
    auto search = [&](size_t block) {
        const size_t end = std::min(points.size(), (block + 1) * kBlock);
        for (size_t i = block * kBlock; i < end; ++i)
            if (window.Holds(points[i].px, points[i].py)) found[block].push_back(i);
    };
    if (found.size() == 1)
        search(0);
    else
        ParallelFor(found.size(), search);
    std::vector<size_t> inside;
    for (const std::vector<size_t>& block : found) inside.insert(inside.end(), block.begin(), block.end());
    return inside;
}

void PointPixelIndex::Build(const std::vector<DataPoint>& points)
{
    const size_t n = points.size();
    if (n < kLeastIndexed || n > std::numeric_limits<uint32_t>::max()) {
        *this = PointPixelIndex();  // nothing to keep for a set that small
        return;
    }
    // About 32 points a bucket where every point has a cell of its own; dense points share cells.
    bucketBits_ = 6;
    while (bucketBits_ < 24 && (size_t{1} << bucketBits_) * 32 < n) ++bucketBits_;
    const size_t buckets = size_t{1} << bucketBits_;
    // The buffers stay from build to build: fresh pages would cost more than the sort.
    runs_.resize(n);
    starts_.resize(BlockCount(n) * (buckets + 1));
    order_.resize(n);

    // Each block sorts its own points by bucket, in one pass of its own over memory that stays
    // in its core's cache; a window looks into every block. Neighbouring points mostly share a
    // cell: the block is read as runs of one cell, each hashed, counted and placed at once.
    ParallelFor(BlockCount(n), [&](size_t block) {
        const size_t first = block * kBlock, end = std::min(n, first + kBlock);
        uint32_t* bound = starts_.data() + block * (buckets + 1);
        std::fill(bound, bound + buckets, 0);
        Run* runs = runs_.data() + first;  // at most one run a point
        size_t runCount = 0;
        int64_t runX = CellOf(points[first].px) + 1, runY = 0;  // no cell yet
        for (size_t i = first; i < end; ++i) {
            const int64_t cx = CellOf(points[i].px), cy = CellOf(points[i].py);
            if (cx == runX && cy == runY) continue;
            runX = cx, runY = cy;
            runs[runCount++] = {BucketOf(cx, cy, bucketBits_), static_cast<uint32_t>(i)};
        }
        auto runEnd = [&](size_t r) { return r + 1 < runCount ? runs[r + 1].first : static_cast<uint32_t>(end); };
        for (size_t r = 0; r < runCount; ++r) bound[runs[r].bucket] += runEnd(r) - runs[r].first;
        // Where each bucket ends; filled from the back, each then holds where its bucket starts.
        uint32_t at = static_cast<uint32_t>(first);
        for (size_t b = 0; b < buckets; ++b) bound[b] = at += bound[b];
        bound[buckets] = static_cast<uint32_t>(end);
        for (size_t r = runCount; r-- > 0;) {
            const uint32_t length = runEnd(r) - runs[r].first;
            uint32_t* place = order_.data() + (bound[runs[r].bucket] -= length);
            for (uint32_t k = 0; k < length; ++k) place[k] = runs[r].first + k;
        }
    });
}

std::vector<size_t> PointPixelIndex::Inside(const std::vector<DataPoint>& points, const PixelWindow& window) const
{
    if (!Indexed()) return ScanPointsInside(points, window);
    // Points have int pixels: a window reaching beyond them is cut to the int range.
    constexpr int64_t kLeast = std::numeric_limits<int>::min(), kMost = std::numeric_limits<int>::max();
    const int64_t left = std::max(window.left, kLeast), top = std::max(window.top, kLeast);
    const int64_t right = std::min(window.right, kMost + 1), bottom = std::min(window.bottom, kMost + 1);
    if (right <= left || bottom <= top) return {};
    const int64_t cellLeft = CellOf(left), cellRight = CellOf(right - 1);
    const int64_t cellTop = CellOf(top), cellBottom = CellOf(bottom - 1);
    // A window of more cells than there are buckets reads every point anyway.
    const size_t buckets = size_t{1} << bucketBits_;
    if ((cellRight - cellLeft + 1) > int64_t(buckets) / (cellBottom - cellTop + 1)) return ScanPointsInside(points, window);

    std::vector<uint32_t> visit;
    for (int64_t cy = cellTop; cy <= cellBottom; ++cy)
        for (int64_t cx = cellLeft; cx <= cellRight; ++cx) visit.push_back(BucketOf(cx, cy, bucketBits_));
    std::sort(visit.begin(), visit.end());
    visit.erase(std::unique(visit.begin(), visit.end()), visit.end());
    std::vector<size_t> inside;
    for (size_t bound = 0; bound < starts_.size(); bound += buckets + 1)
        for (const uint32_t b : visit)
            for (uint32_t k = starts_[bound + b]; k < starts_[bound + b + 1]; ++k) {
                const DataPoint& p = points[order_[k]];
                if (window.Holds(p.px, p.py)) inside.push_back(order_[k]);
            }
    // Each bucket is in list order, and each block after the one before; the buckets of a
    // block are not.
    if (visit.size() > 1) std::sort(inside.begin(), inside.end());
    return inside;
}
