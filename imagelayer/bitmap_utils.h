#pragma once
// Small bitmap utilities the codecs and the application share.

#include "imagelayer/bitmap.h"

// Reverses the order of `rows` rows of `stride` bytes in place.
void FlipRows(void* bits, int stride, int rows);

// Width and (positive) height of a bitmap; 0 and 0 for an empty one.
void GetBitmapSize(const ImageBitmap& bitmap, int* width, int* height);

// A table of exactly two entries, black and white in either order (the fourth byte ignored).
bool IsBlackAndWhiteTable(const std::vector<RgbQuad>& table);

// A 1-bit bottom-up bitmap whose table is {colour0, black} (or {black, white} when colour0 is
// black); every pixel has index 0. CreateMaskBitmap(w, h, 0xFFFFFF) is a fully opaque mask.
MaskBitmap CreateMaskBitmap(int width, int height, RgbQuad colour0);

// Replaces `image` by a 24-bit top-down copy of the rectangle at (x, y) of width x height. A
// negative or zero x or y becomes 0 (the size is kept); a rectangle reaching past the right or
// bottom edge is cut there. Returns 1, or 0 with `image` unchanged when nothing remains of the
// width, the height is negative or zero, or memory runs out.
int CopyBitmapTo24Bit(ImageBitmap& image, int x, int y, int width, int height);

// A 32-bit bottom-up bitmap for alpha blending: each image pixel premultiplied by the grey level
// of the mask pixel at the same place, the alpha in the top byte. Empty without a mask, when the
// mask has another size than the image, or when memory runs out.
ImageBitmap CreateAlphaBitmap(const ImageBitmap& image, const MaskBitmap& mask);
