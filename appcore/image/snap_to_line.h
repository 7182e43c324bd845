#pragma once
// Moves a clicked pixel onto the middle of the stroke under it.

#include "appcore/values/colorref.h"
#include "imagelayer/bitmap.h"

struct PixelPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PixelPoint&) const = default;
};

// Looks only at the (2w+1)-pixel square around `pixel` (clipped to the image; a negative w
// counts as 0). A click on the background jumps to the nearest pixel farther than `tolerance`
// from `background` (sum of absolute channel differences); from there it climbs, never
// downhill, to the deepest point of the stroke. Returns false with `pixel` unchanged when the
// pixel lies outside the image or the window holds no stroke.
bool SnapToLine(const ImageBitmap& image, Colorref background, int tolerance, PixelPoint& pixel, int w);
