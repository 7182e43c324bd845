#pragma once
// The seven image filters of the document, as pure functions: the image at its own depth and the
// background colour in, a new bitmap out at the fewest bits that hold its colours. The picture is
// read and the result made a band of rows at a time (banded_result.h), so a filter holds the
// image, its result and the bands, never a 32-bit copy of either; the bands run at once and give
// the same result on any number of threads.

#include "appcore/values/colorref.h"
#include "imagelayer/bitmap.h"

#include <array>
#include <cstdint>

// What each kind makes before its colours are counted: the result keeps that form when it holds
// more colours than a smaller one (17 greys at 8 bits, 257 colours at 24 bits).
enum FilterKind : int {
    kEdgeFilter = 0,          // 8 bits, entry i = grey 255 - i
    kRemoveNoise = 1,         // colours; p1 = threshold 0..765
    kBlackAndWhite = 2,       // 1 bit, {white, black}, never reduced; p1 = threshold 0..765
    kGrayScale = 3,           // 8 bits, entry i = grey i
    kInvertColors = 4,        // colours
    kFlatten = 5,             // colours; p1 = low bits dropped, 1..7
    kContrastBrightness = 6,  // colours; p1 = contrast, p2 = brightness, 0..100 each
};

enum class FilterStatus {
    Done,         // `image` holds the result
    Unchanged,    // the image is too small for the kind and stays as it was
    BadInput,     // unknown kind, parameter outside its range, or no pixels
    OutOfMemory,  // the result bitmap could not be made
};

struct FilterResult {
    FilterStatus status = FilterStatus::BadInput;
    ImageBitmap image;  // bottom-up; empty unless Done
};

// Filters `image`, of any depth and row order, as its colours read (a 32-bit read's fourth byte
// is ignored). The result is bottom-up: a kind's 1-bit result as it is; any other at 1, 4 or 8
// bits with its colours in the order they first appear in memory order, when that is fewer bits
// than the kind's own form; else in that form (8 bits with the kind's table, or 24 bits).
FilterResult FilterImage(const ImageBitmap& image, Colorref background, int kind, int p1, int p2);

// Whether (kind, p1, p2) lies within the kind's range; parameters of kinds without any are ignored.
bool FilterParametersValid(int kind, int p1, int p2);

using ByteTable = std::array<uint8_t, 256>;

// t[i] = trunc(contrast * (i - 128) / 50) + 5 * brightness - 122, clamped to 0..255.
ByteTable ContrastBrightnessTable(int contrast, int brightness);
// Drops the low `bits` bits and moves every band but the lowest to its top value.
ByteTable FlattenTable(int bits);
// Stretches vmin..vmax over 0..255: 0 below vmin, 255 from vmax upward.
ByteTable EdgeStretchTable(int vmin, int vmax);

// The colour tables of the 8-bit results.
std::vector<RgbQuad> GreyRampTable();          // entry i = grey i
std::vector<RgbQuad> InvertedGreyRampTable();  // entry i = grey 255 - i
