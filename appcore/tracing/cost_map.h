#pragma once
// The per-pixel cost of the curve tracer: how far a pixel's colour lies from the curve colour,
// capped at the distance of the background from it, then smoothed so that the middle of a
// stroke becomes a valley.

#include "appcore/values/colorref.h"
#include "appcore/image/snap_to_line.h"

#include <atomic>
#include <cstdint>
#include <vector>

// Costs lie in 0 ... 765, and the graph marks minima with -1: 16 bits hold them and halve the
// memory every smoothing pass streams through.
using CostValue = int16_t;

// Pixels are 32-bit words with blue, green and red in the three low bytes (the top byte is
// ignored), as a 32-bit top-down bitmap read delivers them.
struct CostColors {
    int curve[3] = {0, 0, 0};  // blue, green, red: the rounded mean over the anchor pixels
    // Sum over the channels of |curve - background|: what the paper costs, and the cap of
    // every cost.
    int contrast = 0;
};

// `anchors` must lie inside the image and not be empty.
CostColors ComputeCostColors(const uint32_t* pixels, int width, const std::vector<PixelPoint>& anchors,
                             Colorref background);

// One image row: cost = min(sum over the channels of |pixel - curve|, contrast). Any colour
// other than the curve's costs what it differs in every channel, up to what the paper costs.
void ComputeColorCost(const uint32_t* row, int width, const CostColors& colors, CostValue* cost);

// One smoothing pass over one row. Each value c takes in its eight neighbours (those present:
// `above` or `below` is null on the image border) that are strictly greater than c, weighted 14
// at the sides and 10 at the corners: (100 c + sum w v) div (100 + sum w). Values equal to
// `ceiling`, the largest value in the map, cannot change. Returns whether any value changed.
bool SmoothCostMap(const CostValue* above, const CostValue* row, const CostValue* below, int width, int ceiling,
                   CostValue* out);

// The smoothing passes over a whole map, the two buffers exchanging roles. Stretches of 64
// pixels that hold the ceiling in both buffers can never change again and are skipped: values
// only rise, so on paper with a few strokes most of the map settles in the first pass. A
// stretch is skipped too when neither it nor any stretch beside, above or below it changed in
// the last pass: its neighbourhood is what it was, so it comes out as it went in, and both
// buffers already hold those values. The late passes of a large window change little.
class CostSmoother {
public:
    // `front` holds the cost map; `back` is scratch of the same size. The smoother's own flags
    // take FlagBytes; std::bad_alloc when they cannot be had.
    CostSmoother(CostValue* front, CostValue* back, int width, int height, int ceiling);
    static size_t FlagBytes(int width, int height);

    // One pass. False when the stop flag ended it; `changed` tells whether any value rose.
    bool Pass(const std::atomic<bool>& stop, bool& changed);
    CostValue* Result() const { return front_; }

private:
    static constexpr int kStretch = 64;
    CostValue* front_;
    CostValue* back_;
    int width_;
    int height_;
    int ceiling_;
    int stretches_;  // per row
    std::vector<uint8_t> settled_;
    std::vector<uint8_t> changed_;        // per stretch: changed in this pass
    std::vector<uint8_t> changedBefore_;  // ... in the last pass (all set before the first)
    std::vector<uint8_t> work_;           // per stretch: to be smoothed in this pass
};

struct CostLimit {
    int maxCost = 0;  // largest smoothed cost at an anchor pixel
    int half = 0;     // (maxCost + contrast) >> 1
    int limit = 0;    // min(3 maxCost, half)
    bool thin = false;  // half < 3 maxCost: the line is thin compared to the window
};

CostLimit ComputeCostLimit(const CostValue* smoothed, int width, const std::vector<PixelPoint>& anchors, int contrast);
