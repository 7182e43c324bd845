#pragma once
// The image filters as they ran before they worked in bands: the whole picture read at 32 bits,
// each kind's result made whole at its own depth, then reduced. The tests hold the banded
// filters to exactly these bitmaps. Links with appcore.

#include "appcore/filters/image_filter.h"

// `pixels` holds width * height values 0x??RRGGBB in bottom-up rows (as a 32-bit read gives
// them); the result is the kind's own form: 1 bit, 8 bits with the kind's table, or 32 bits.
FilterResult WholePictureFilter(const uint32_t* pixels, int width, int height, Colorref background, int kind,
                                int p1, int p2);

// The picture read at 32 bits, filtered whole, and its result reduced (a 1-bit one as it is).
FilterResult FilterAsWholePicture(const ImageBitmap& image, Colorref background, int kind, int p1, int p2);
