#pragma once
// Small bitmaps for the core tests, built from a colour per pixel and read back the same way.

#include "imagelayer/bitmap.h"

#include <vector>

// A 24-bit bitmap whose pixel (x, y), y from the top, is colorAt(x, y).
template <typename ColorAt>
ImageBitmap MakeTrueColor(int width, int height, ColorAt colorAt, bool topDown = false, int bitCount = 24)
{
    ImageBitmap b = ImageBitmap::Create(width, height, bitCount, topDown);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const RgbQuad c = colorAt(x, y);
            uint8_t* p = b.Row(y) + static_cast<size_t>(x) * (bitCount / 8);
            p[0] = static_cast<uint8_t>(QuadBlue(c));
            p[1] = static_cast<uint8_t>(QuadGreen(c));
            p[2] = static_cast<uint8_t>(QuadRed(c));
        }
    return b;
}

// A 1-, 4- or 8-bit bitmap with `table` whose pixel (x, y), y from the top, has index indexAt(x, y).
template <typename IndexAt>
ImageBitmap MakeIndexed(int width, int height, int bitCount, const std::vector<RgbQuad>& table, IndexAt indexAt,
                        bool topDown = false)
{
    ImageBitmap b = ImageBitmap::Create(width, height, bitCount, topDown, table);
    const int perByte = 8 / bitCount;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int shift = 8 - bitCount * (x % perByte + 1);
            b.Row(y)[x / perByte] |= static_cast<uint8_t>((indexAt(x, y) & ((1 << bitCount) - 1)) << shift);
        }
    return b;
}

// Every pixel's colour, row by row from the top.
inline std::vector<RgbQuad> PixelColors(const ImageBitmap& b)
{
    std::vector<RgbQuad> colors;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) colors.push_back(GetPixelColor(b, x, y));
    return colors;
}
