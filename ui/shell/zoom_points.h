#pragma once
// Which points of a set the magnifier's window shows. No Qt: the search runs in parallel.

#include "appcore/data/data_set.h"
#include "appcore/geometry/zoom_geometry.h"

#include <cstddef>
#include <vector>

// The indexes, in list order, of the points inside the window.
std::vector<size_t> PointsInside(const std::vector<DataPoint>& points, const ZoomClip& clip, const ZoomGeometry& g);
