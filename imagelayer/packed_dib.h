#pragma once
// The packed DIB: a 40-byte BITMAPINFOHEADER, its colour table (or, for BI_BITFIELDS, the three
// channel masks) and the pixel rows in one block of bytes. It is the body of a BMP file behind
// the file header, the clipboard's bitmap form and the bitmap block of the legacy document.

#include "imagelayer/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The only header size the layer makes or takes.
inline constexpr size_t kDibHeaderSize = 40;

// A new bitmap made from a packed DIB that the caller keeps. A 1-bit block gives a 1-bit bitmap
// with the block's colour table and row order; every other depth gives a 32-bit bottom-up bitmap
// with the same pixels (what a true-colour screen makes of it). Empty when the block is malformed:
// another header size, width <= 0, height 0, a depth other than 1/4/8/16/24/32, a compression
// other than BI_RGB (or BI_BITFIELDS at 16/32 bits), more colours than the depth holds, or a
// colour table and pixel rows that do not fit in `length` bytes. Nothing past the block is read.
ImageBitmap DibToBitmap(const uint8_t* data, size_t length);
// The same, telling in `error` why the block gave no bitmap: malformed, beyond the size cap
// (BeyondBitmapCap) or out of memory.
ImageBitmap DibToBitmap(const uint8_t* data, size_t length, ErrorText& error);

// The bitmap as a new packed DIB with bottom-up rows at the bitmap's own depth. At 1, 4 and 8
// bits the table has 2^depth entries (those the bitmap lacks are black) and biClrUsed is 0.
// BI_RGB delivers 16-bit pixels as 5-5-5; BI_BITFIELDS (16 and 32 bits only) keeps the
// bitmap's channel masks and stores them behind the header. Empty for an empty bitmap, another
// compression, or when memory runs out.
std::vector<uint8_t> BitmapToDib(const ImageBitmap& bitmap, uint32_t compression);

// The compression that stores the bitmap's pixels as they are: BI_BITFIELDS for 16 or 32 bits
// whose masks differ from BI_RGB's 5-5-5 and 8-8-8 (a 5-6-5 image would lose green's low bit),
// BI_RGB otherwise.
uint32_t DibCompressionFor(const ImageBitmap& bitmap);
