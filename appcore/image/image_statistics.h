#pragma once
// Analyses of the document image that the digitizing tools rely on: the paper colour, how
// foreground pixels correlate over growing distances, and from that a typical stroke width.

#include "appcore/values/colorref.h"
#include "imagelayer/bitmap.h"

#include <vector>

// Per colour channel the most frequent value among every seventh pixel (index i is pixel
// (i mod W, i div W), top row first); the lowest value wins a tie. White for an empty image.
Colorref DetectBackgroundColor(const ImageBitmap& image);

// Number of distance bins for an image of this size: clamp(min(W, H) / 50, 10, 100).
int StatisticsBinCount(int width, int height);

// out[0] is the share of foreground pixels (squared RGB distance to `background` above 7500) in
// the scanned region; out[d] the share that is foreground together with the pixel d to the right
// or d below, the two directions averaged. An image not larger than the bin count in both
// directions has an empty region and gives all zeros.
std::vector<double> ComputeImageStatistics(const ImageBitmap& image, Colorref background);

// The smallest d >= 1 with stats[d] < 0.35 * stats[0], or `current` when there is none.
int ComputeAutoWindowSize(const std::vector<double>& stats, int current);
