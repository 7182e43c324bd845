#pragma once
// Keeps overlay drawing near the shown part of the image: points may lie anywhere in the int
// range (documents can hold them), and the painter must only see coordinates close to what it
// draws.

#include "appcore/image/snap_to_line.h"

// A rectangle of image pixels, edges included.
struct PixelBox {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Whether the square of half-size `half` around p touches the box (64-bit arithmetic).
bool SquareTouches(PixelPoint p, int half, const PixelBox& box);

// Cuts the segment a-b to the box; false when nothing of it lies inside. The ends come back as
// doubles inside the box.
bool ClipSegment(PixelPoint a, PixelPoint b, const PixelBox& box, double& x0, double& y0, double& x1, double& y1);
