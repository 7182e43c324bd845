#pragma once
// Cropping the document image to the rectangle between two clicked pixels.

#include "appcore/image/snap_to_line.h"
#include "imagelayer/bitmap.h"

struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

// The rectangle between two pixels in any order, each edge clamped into an image of
// imageWidth x imageHeight; at least 1 x 1 for a non-empty image.
PixelRect CropRectangle(PixelPoint a, PixelPoint b, int imageWidth, int imageHeight);

// A copy of `rect` (which must lie inside the image) in the image's own depth, colour table,
// masks and row order; empty when memory runs out.
ImageBitmap CropBitmap(const ImageBitmap& image, const PixelRect& rect);
