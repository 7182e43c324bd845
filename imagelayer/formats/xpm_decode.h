#pragma once
// Turns the colour definitions and pixel rows an XPM file holds into the reader's result.

#include "imagelayer/formats/xpm.h"

// The image as MinimizeBitDepth would leave a 24-bit bottom-up decoding of the rows (the
// smallest depth that holds its colours, tables in order of first appearance from the bottom
// row), built without the 24-bit detour. `mask` is a 1-bit {white, black} mask, set where a
// pixel is "None", when any definition is "None". False when a bitmap cannot be made.
bool DecodeXpmPixels(const XpmLists& lists, int width, int height, int charsPerPixel, ImageBitmap& image,
                     MaskBitmap& mask);
