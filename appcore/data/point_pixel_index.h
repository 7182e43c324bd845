#pragma once
// The points of a set by pixel, so a window of a few thousand pixels finds its points without
// reading the others: runs of list-neighbours in one cell of 16 x 16 pixels, hashed into
// buckets, each bucket's runs in list order. Each block of points is sorted by itself, the
// blocks on all cores at once; small sets are scanned instead.

#include "appcore/data/data_set.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Image pixels left <= x < right, top <= y < bottom.
struct PixelWindow {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    bool Holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The indexes, in list order, of the points inside `window`, by one read of every point.
std::vector<size_t> ScanPointsInside(const std::vector<DataPoint>& points, const PixelWindow& window);

class PointPixelIndex {
public:
    // Below this many points a scan costs a few microseconds: no index is built.
    static constexpr size_t kLeastIndexed = 4096;

    // Indexes `points` (replacing what was indexed). Keeps nothing but indexes: the same points
    // go to Inside.
    void Build(const std::vector<DataPoint>& points);
    // The indexes, in list order, of the points of the indexed set inside `window`: those
    // ScanPointsInside gives. `points` is the set Build saw, unchanged; a set of another size is
    // scanned.
    std::vector<size_t> Inside(const std::vector<DataPoint>& points, const PixelWindow& window) const;
    // Whether the last build made an index (else Inside scans).
    bool Indexed() const { return !sorted_.empty(); }

private:
    // Points in a row of the list that share a cell: [first, end), or while building, the
    // first with its cell's hash.
    struct PointRun {
        uint32_t first, end;
    };
    struct CellRun {
        uint32_t hash, first;
    };
    // The list in blocks of points; each block's runs bucket after bucket, each bucket's runs in
    // list order. Block k has 2^bucketBits_[k] buckets, bucket b holding sorted_[t[b] .. t[b + 1])
    // where t is the block's table in starts_.
    std::vector<uint8_t> bucketBits_;
    std::vector<uint32_t> starts_;
    std::vector<PointRun> sorted_;
    std::vector<CellRun> cellRuns_;  // the build's scratch
};
