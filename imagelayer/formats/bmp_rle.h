#pragma once
// Expansion of the BMP run-length encodings RLE8 and RLE4.

#include "imagelayer/bitmap.h"

#include <cstddef>
#include <cstdint>

// Expands `stream` into `image`, a zero-filled bottom-up bitmap of 8 bits (RLE8) or 4 bits
// (RLE4). Pixels the stream never sets stay index 0. Runs past a row's end are clipped there;
// a stream that ends early, or a run or delta past the last row, ends the expansion with what
// was decoded. Nothing is ever written outside the bitmap.
void ExpandBmpRle(const uint8_t* stream, size_t size, ImageBitmap& image);
