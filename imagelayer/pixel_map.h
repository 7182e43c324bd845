#pragma once
// The layer's parallel per-pixel map and its flood-fill sibling.

#include "imagelayer/bitmap.h"

#include <cstdint>

// Called for one pixel of a 32-bit copy of the target (blue bits 0-7, green 8-15, red 16-23).
// sourcePixel is the source bitmap's pixel at the same place, or the pixel's own value before
// any callback ran. ForEachPixel ignores the result; for FloodFillPixels non-zero means the pixel
// belongs to the fill. Callbacks run on several threads at once: one that writes through `user`
// must write atomics.
using PixelCallback = int (*)(uint32_t* pixel, uint32_t sourcePixel, void* user);

// Applies `callback` to every pixel of `target` and replaces it by the result, reduced by
// MinimizeBitDepth. `source` may be empty (the target itself). The W*H pixels are split into
// max(W,H) chunks of min(W,H) consecutive pixels; each chunk runs on one thread in address
// order, and a single chunk runs inline. Returns 1, or 0 with `target` unchanged when it is
// empty, the source has another size, or memory runs out.
int ForEachPixel(ImageBitmap& target, const ImageBitmap& source, PixelCallback callback, void* user);

struct BitmapPoint {
    int x = 0;
    int y = 0;
};

// Applies `callback` by 4-connected flood fill from `start` and replaces `target` by the result,
// reduced by MinimizeBitDepth. Returns 1, or 0 with `target` unchanged when it is empty, the
// source has another size, the start lies outside, or memory runs out.
int FloodFillPixels(const BitmapPoint& start, ImageBitmap& target, const ImageBitmap& source,
                    PixelCallback callback, void* user);
