#include "appcore/data/point_pixel_index.h"

#include "base/parallel_ranges.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int kCellShift = 4;  // 16 x 16 pixels: a magnifier's window covers 1 to about 50 cells
// Points per block of the index and of the scan: each block runs on one core.
constexpr size_t kBlock = size_t{1} << 16;

int64_t CellOf(int64_t pixel) { return pixel >> kCellShift; }  // floor, also below zero

// Neighbouring cells land in unrelated buckets (a finaliser of MurmurHash3); a table of 2^bits
// buckets takes the top bits.
uint32_t CellHash(int64_t cellX, int64_t cellY)
{
    uint64_t k = uint64_t{static_cast<uint32_t>(cellX)} << 32 | static_cast<uint32_t>(cellY);
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return static_cast<uint32_t>(k >> 32);
}

// A block's table: about 4 runs a bucket, so its cost follows the runs, not the points.
constexpr int kLeastBucketBits = 4, kMostBucketBits = 14;
constexpr size_t kTableSize = (size_t{1} << kMostBucketBits) + 1;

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
        *this = PointPixelIndex();  // scanned: a small set, or one past 32-bit indexes
        return;
    }
    // The buffers stay from build to build: fresh pages would cost more than the sort.
    const size_t blocks = BlockCount(n);
    cellRuns_.resize(n);
    sorted_.resize(n);
    bucketBits_.resize(blocks);
    starts_.resize(blocks * kTableSize);

    // Each block sorts its own runs of points in one cell by bucket, in one pass of its own over
    // memory that stays in its core's cache; a window looks into every block. Neighbouring
    // points mostly share a cell, so a block holds far fewer runs than points.
    ParallelFor(blocks, [&](size_t block) {
        const size_t first = block * kBlock, end = std::min(n, first + kBlock);
        CellRun* runs = cellRuns_.data() + first;  // at most one run a point
        size_t runCount = 0;
        int64_t runX = CellOf(points[first].px) + 1, runY = 0;  // no cell yet
        for (size_t i = first; i < end; ++i) {
            const int64_t cx = CellOf(points[i].px), cy = CellOf(points[i].py);
            if (cx == runX && cy == runY) continue;
            runX = cx, runY = cy;
            runs[runCount++] = {CellHash(cx, cy), static_cast<uint32_t>(i)};
        }
        int bits = kLeastBucketBits;
        while (bits < kMostBucketBits && (size_t{4} << bits) < runCount) ++bits;
        bucketBits_[block] = static_cast<uint8_t>(bits);
        const size_t buckets = size_t{1} << bits;
        uint32_t* bound = starts_.data() + block * kTableSize;
        std::fill(bound, bound + buckets, 0);
        for (size_t r = 0; r < runCount; ++r) ++bound[runs[r].hash >> (32 - bits)];
        // Where each bucket's runs end; filled from the back, each then holds where they start.
        uint32_t at = static_cast<uint32_t>(first);
        for (size_t b = 0; b < buckets; ++b) bound[b] = at += bound[b];
        bound[buckets] = at;
        for (size_t r = runCount; r-- > 0;) {
            const uint32_t runEnd = r + 1 < runCount ? runs[r + 1].first : static_cast<uint32_t>(end);
            sorted_[--bound[runs[r].hash >> (32 - bits)]] = {runs[r].first, runEnd};
        }
    });
}

std::vector<size_t> PointPixelIndex::Inside(const std::vector<DataPoint>& points, const PixelWindow& window) const
{
    // Another count than the one indexed is another set: the index would point past it.
    if (!Indexed() || points.size() != sorted_.size()) return ScanPointsInside(points, window);
    // Points have int pixels: a window reaching beyond them is cut to the int range.
    constexpr int64_t kLeast = std::numeric_limits<int>::min(), kMost = std::numeric_limits<int>::max();
    const int64_t left = std::max(window.left, kLeast), top = std::max(window.top, kLeast);
    const int64_t right = std::min(window.right, kMost + 1), bottom = std::min(window.bottom, kMost + 1);
    if (right <= left || bottom <= top) return {};
    const int64_t cellLeft = CellOf(left), cellRight = CellOf(right - 1);
    const int64_t cellTop = CellOf(top), cellBottom = CellOf(bottom - 1);
    // A window of that many cells reads a good part of the points anyway.
    constexpr int64_t kMostCells = 4096;
    const int64_t across = cellRight - cellLeft + 1, down = cellBottom - cellTop + 1;
    if (across > kMostCells / down || across * down * 16 > int64_t(sorted_.size())) return ScanPointsInside(points, window);

    std::vector<uint32_t> hashes;
    for (int64_t cy = cellTop; cy <= cellBottom; ++cy)
        for (int64_t cx = cellLeft; cx <= cellRight; ++cx) hashes.push_back(CellHash(cx, cy));
    std::vector<size_t> inside;
    std::vector<uint32_t> visit;
    for (size_t block = 0; block < bucketBits_.size(); ++block) {
        const int bits = bucketBits_[block];
        const uint32_t* bound = starts_.data() + block * kTableSize;
        visit.clear();
        for (const uint32_t h : hashes) visit.push_back(h >> (32 - bits));
        std::sort(visit.begin(), visit.end());
        visit.erase(std::unique(visit.begin(), visit.end()), visit.end());
        const size_t from = inside.size();
        for (const uint32_t b : visit)
            for (uint32_t r = bound[b]; r < bound[b + 1]; ++r)
                for (uint32_t i = sorted_[r].first; i < sorted_[r].end; ++i)
                    if (window.Holds(points[i].px, points[i].py)) inside.push_back(i);
        // Each bucket is in list order, and each block after the one before; the buckets of a
        // block are not.
        if (visit.size() > 1) std::sort(inside.begin() + static_cast<std::ptrdiff_t>(from), inside.end());
    }
    return inside;
}
