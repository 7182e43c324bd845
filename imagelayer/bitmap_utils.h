#pragma once
// Small bitmap utilities the codecs and the application share.

#include "imagelayer/bitmap.h"

// Reverses the order of `rows` rows of `stride` bytes in place.
void FlipRows(void* bits, int stride, int rows);

// Width and (positive) height of a bitmap; 0 and 0 for an empty one.
void GetBitmapSize(const ImageBitmap& bitmap, int* width, int* height);

// A 1-bit bottom-up bitmap whose table is {colour0, black} (or {black, white} when colour0 is
// black); every pixel has index 0. CreateMaskBitmap(w, h, 0xFFFFFF) is a fully opaque mask.
MaskBitmap CreateMaskBitmap(int width, int height, RgbQuad colour0);
