/*
 * Builds the 256-entry byte tables the colour filters pass each channel through, and the grey
 * colour tables of level results.
 */
#include "appcore/filters/image_filter.h"

#include <algorithm>

ByteTable ContrastBrightnessTable(int contrast, int brightness)
{
    ByteTable t{};
    for (int i = 0; i < 256; ++i) {
        // C++ division truncates toward zero, as the table asks.
        const int v = contrast * (i - 128) / 50 + 5 * brightness - 122;
        t[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
    return t;
}

ByteTable FlattenTable(int bits)
{
    ByteTable t{};
    for (int i = 0; i < 256; ++i) {
        const int q = (i >> bits) << bits;
        // With bits 2, 5 gives q 4 and becomes 7; 0..3 give q 0 and stay 0.
        t[static_cast<size_t>(i)] = static_cast<uint8_t>(q == 0 ? 0 : q + (1 << bits) - 1);
    }
    return t;
}

ByteTable EdgeStretchTable(int vmin, int vmax)
{
    ByteTable t{};
    for (int i = 0; i < 256; ++i) {
        int v;
        if (i < vmin) v = 0;
        else if (i >= vmax) v = 255;
        else v = (i - vmin) * 255 / (vmax - vmin);
        t[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
    }
    return t;
}

std::vector<RgbQuad> GreyRampTable()
{
    std::vector<RgbQuad> table(256);
    for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = MakeRgbQuad(i, i, i);
    return table;
}

std::vector<RgbQuad> InvertedGreyRampTable()
{
    std::vector<RgbQuad> table(256);
    for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = MakeRgbQuad(255 - i, 255 - i, 255 - i);
    return table;
}
