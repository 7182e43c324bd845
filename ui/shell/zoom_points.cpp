#include "ui/shell/zoom_points.h"

#include "base/parallel_ranges.h"

#include <algorithm>

// A window holds a few thousand pixels at most, so a large set is mostly points elsewhere: its
// blocks are searched at once.
std::vector<size_t> PointsInside(const std::vector<DataPoint>& points, const ZoomClip& clip, const ZoomGeometry& g)
{
    constexpr size_t kBlock = size_t{1} << 16;
    std::vector<std::vector<size_t>> found((points.size() + kBlock - 1) / kBlock);
    auto search = [&](size_t block) {
        const size_t end = std::min(points.size(), (block + 1) * kBlock);
        for (size_t i = block * kBlock; i < end; ++i)
            if (clip.Inside(points[i].px, points[i].py, g)) found[block].push_back(i);
    };
    if (found.size() == 1)
        search(0);
    else
        ParallelFor(found.size(), search);
    std::vector<size_t> inside;
    for (const std::vector<size_t>& block : found) inside.insert(inside.end(), block.begin(), block.end());
    return inside;
}
