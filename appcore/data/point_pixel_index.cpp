#include "appcore/data/point_pixel_index.h"

#include "base/parallel_ranges.h"

#include <algorithm>
#include <limits>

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
    starts_.clear();
    order_.clear();
    const size_t n = points.size();
    if (n < kLeastIndexed || n > std::numeric_limits<uint32_t>::max()) {
        starts_.shrink_to_fit();
        order_.shrink_to_fit();
        return;
    }
    // About 32 points a bucket where every point has a cell of its own; dense points share cells.
    bucketBits_ = 6;
    while (bucketBits_ < 24 && (size_t{1} << bucketBits_) * 32 < n) ++bucketBits_;
    const size_t buckets = size_t{1} << bucketBits_;

    // Each block counts its points per bucket, then writes its indexes after those of the
    // blocks before it: every bucket keeps list order.
    const size_t blocks = BlockCount(n);
    std::vector<uint32_t> bucketOf(n);
    std::vector<std::vector<uint32_t>> next(blocks, std::vector<uint32_t>(buckets, 0));
    ParallelFor(blocks, [&](size_t block) {
        std::vector<uint32_t>& counts = next[block];
        const size_t end = std::min(n, (block + 1) * kBlock);
        for (size_t i = block * kBlock; i < end; ++i) {
            const uint32_t b = BucketOf(CellOf(points[i].px), CellOf(points[i].py), bucketBits_);
            bucketOf[i] = b;
            ++counts[b];
        }
    });
    starts_.resize(buckets + 1);
    uint32_t at = 0;
    for (size_t b = 0; b < buckets; ++b) {
        starts_[b] = at;
        for (size_t block = 0; block < blocks; ++block) {
            const uint32_t count = next[block][b];
            next[block][b] = at;
            at += count;
        }
    }
    starts_[buckets] = at;
    order_.resize(n);
    ParallelFor(blocks, [&](size_t block) {
        std::vector<uint32_t>& position = next[block];
        const size_t end = std::min(n, (block + 1) * kBlock);
        for (size_t i = block * kBlock; i < end; ++i) order_[position[bucketOf[i]]++] = static_cast<uint32_t>(i);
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
    const size_t buckets = starts_.size() - 1;
    if ((cellRight - cellLeft + 1) > int64_t(buckets) / (cellBottom - cellTop + 1)) return ScanPointsInside(points, window);

    std::vector<uint32_t> visit;
    for (int64_t cy = cellTop; cy <= cellBottom; ++cy)
        for (int64_t cx = cellLeft; cx <= cellRight; ++cx) visit.push_back(BucketOf(cx, cy, bucketBits_));
    std::sort(visit.begin(), visit.end());
    visit.erase(std::unique(visit.begin(), visit.end()), visit.end());
    std::vector<size_t> inside;
    for (const uint32_t b : visit)
        for (uint32_t k = starts_[b]; k < starts_[b + 1]; ++k) {
            const DataPoint& p = points[order_[k]];
            if (window.Holds(p.px, p.py)) inside.push_back(order_[k]);
        }
    // Each bucket is in list order; the buckets are not.
    if (visit.size() > 1) std::sort(inside.begin(), inside.end());
    return inside;
}
