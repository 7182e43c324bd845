#pragma once
// What curve tracing keeps in a window: the anchors the user clicked and the path found.

#include "appcore/image/snap_to_line.h"

#include <cstdint>
#include <vector>

struct TracePoint {
    double X = 0;  // graph value
    double Y = 0;
    int px = 0;    // image pixel
    int py = 0;
    uint8_t selected = 0;
    bool operator==(const TracePoint&) const = default;
};

using TracePath = std::vector<PixelPoint>;
