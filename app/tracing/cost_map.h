#pragma once
// The per-pixel cost of the curve tracer: how far a pixel's colour lies from the curve colour,
// clamped per channel by the distance of the background from it, then smoothed so that the
// middle of a stroke becomes a valley.

#include "app/document/colorref.h"
#include "app/document/snap_to_line.h"

#include <cstdint>
#include <vector>

// Pixels are 32-bit words with blue, green and red in the three low bytes (the top byte is
// ignored), as a 32-bit top-down bitmap read delivers them.
struct CostColors {
    int curve[3] = {0, 0, 0};  // blue, green, red: the rounded mean over the anchor pixels
    int clamp[3] = {0, 0, 0};  // |curve - background| per channel
    int contrast = 0;          // sum of the clamps: the largest cost there is
};

// `anchors` must lie inside the image and not be empty.
CostColors ComputeCostColors(const uint32_t* pixels, int width, const std::vector<PixelPoint>& anchors,
                             Colorref background);

// One image row: cost = sum over the channels of min(|pixel - curve|, clamp).
void ComputeColorCost(const uint32_t* row, int width, const CostColors& colors, int* cost);

// One smoothing pass over one row. Each value c takes in its eight neighbours (those present:
// `above` or `below` is null on the image border) that are strictly greater than c, weighted 14
// at the sides and 10 at the corners: (100 c + sum w v) div (100 + sum w). Values equal to
// `ceiling`, the largest value in the map, cannot change. Returns whether any value changed.
bool SmoothCostMap(const int* above, const int* row, const int* below, int width, int ceiling, int* out);

struct CostLimit {
    int maxCost = 0;  // largest smoothed cost at an anchor pixel
    int half = 0;     // (maxCost + contrast) >> 1
    int limit = 0;    // min(3 maxCost, half)
    bool thin = false;  // half < 3 maxCost: the line is thin compared to the window
};

CostLimit ComputeCostLimit(const int* smoothed, int width, const std::vector<PixelPoint>& anchors, int contrast);
