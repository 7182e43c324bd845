#pragma once
// A bitmap's pixels as rows of blue, green, red bytes for the layer's own hot loops. 24-bit and
// 8-8-8 32-bit bitmaps are read in place (3 or 4 bytes a pixel); any other form is converted
// once to 24 bits, so true-colour images are never copied just to be read.

#include "imagelayer/bitmap.h"

#include <cstdint>
#include <vector>

class ColorRows {
public:
    explicit ColorRows(const ImageBitmap& bitmap);
    ColorRows(const ColorRows&) = delete;
    ColorRows& operator=(const ColorRows&) = delete;

    // False for an empty bitmap or when the conversion ran out of memory.
    bool IsValid() const { return base_ != nullptr; }
    int PixelBytes() const { return pixelBytes_; }
    // Row y counted from the top of the picture.
    const uint8_t* Row(int y) const
    {
        return MemoryRow(topDown_ ? y : height_ - 1 - y);
    }
    // Row r in memory order: the bottom row comes first in a bottom-up bitmap.
    const uint8_t* MemoryRow(int r) const { return base_ + static_cast<size_t>(r) * stride_; }

private:
    std::vector<uint8_t> converted_;
    const uint8_t* base_ = nullptr;
    size_t stride_ = 0;
    int height_ = 0;
    int pixelBytes_ = 3;
    bool topDown_ = false;
};
