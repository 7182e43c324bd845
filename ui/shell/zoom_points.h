#pragma once
// Which points of the current set the magnifier's window shows. No Qt: the index is built in
// parallel.

#include "appcore/data/data_sets.h"
#include "appcore/data/point_pixel_index.h"
#include "appcore/geometry/zoom_geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Keeps an index of the current set from mouse move to mouse move; a change of the sets (their
// revision) makes the next move build it again.
class ZoomPointFinder {
public:
    // The indexes, in list order, of the current set's points inside the window.
    std::vector<size_t> Inside(const DataSets& sets, const ZoomClip& clip, const ZoomGeometry& g);

private:
    uint64_t revision_ = 0;  // of the sets indexed; revisions start at 1
    PointPixelIndex index_;
};
