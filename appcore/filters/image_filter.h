#pragma once
// The seven image filters of the document, as pure functions: a 32-bit copy of the image and
// the background colour in, a new bitmap of the kind's depth and colour table out. Every kind
// runs as parallel loops over rows and gives the same result on any number of threads.

#include "appcore/values/colorref.h"
#include "imagelayer/bitmap.h"

#include <array>
#include <cstdint>

enum FilterKind : int {
    kEdgeFilter = 0,          // 8 bits, entry i = grey 255 - i
    kRemoveNoise = 1,         // 32 bits; p1 = threshold 0..765
    kBlackAndWhite = 2,       // 1 bit, {white, black}; p1 = threshold 0..765
    kGrayScale = 3,           // 8 bits, entry i = grey i
    kInvertColors = 4,        // 32 bits
    kFlatten = 5,             // 32 bits; p1 = low bits dropped, 1..7
    kContrastBrightness = 6,  // 32 bits; p1 = contrast, p2 = brightness, 0..100 each
};

enum class FilterStatus {
    Done,         // `image` holds the result
    Unchanged,    // the image is too small for the kind and stays as it was
    BadInput,     // unknown kind, parameter outside its range, or no pixels
    OutOfMemory,  // the result bitmap could not be made
};

struct FilterResult {
    FilterStatus status = FilterStatus::BadInput;
    ImageBitmap image;  // bottom-up, of the kind's depth and table; empty unless Done
};

// `pixels` holds width * height values 0x??RRGGBB in bottom-up rows (as a 32-bit read gives
// them). The fourth byte is ignored everywhere, and 32-bit results carry 0 in it.
FilterResult RunImageFilter(const uint32_t* pixels, int width, int height, Colorref background, int kind,
                            int p1, int p2);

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
