#pragma once
// Small plot images for the symbol scan tests: white paper (24-bit, bottom-up as images load)
// with filled squares or single pixels.

#include "appcore/scanning/symbol_scan.h"
#include "imagelayer/bitmap.h"

#include <cstdint>
#include <ostream>

inline void PrintTo(const SymbolMatch& m, std::ostream* os) { *os << "(" << m.x << "," << m.y << " " << m.score << ")"; }

class SymbolImage {
public:
    SymbolImage(int width, int height, uint32_t paper = 0xFFFFFF)
        : image_(ImageBitmap::Create(width, height, 24, false))
    {
        Fill(0, 0, width, height, paper);
    }
    // Colours are 0x00RRGGBB.
    SymbolImage& Set(int x, int y, uint32_t color = 0)
    {
        uint8_t* p = image_.Row(y) + static_cast<size_t>(x) * 3;
        p[0] = color & 0xFF;
        p[1] = color >> 8 & 0xFF;
        p[2] = color >> 16 & 0xFF;
        return *this;
    }
    SymbolImage& Fill(int left, int top, int width, int height, uint32_t color = 0)
    {
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x) Set(x, y, color);
        return *this;
    }
    // A filled square of side 2 * half + 1 centred at (x, y).
    SymbolImage& Square(int x, int y, int half = 2, uint32_t color = 0)
    {
        return Fill(x - half, y - half, 2 * half + 1, 2 * half + 1, color);
    }
    const ImageBitmap& Image() const { return image_; }
    ImageBitmap Take() { return std::move(image_); }

private:
    ImageBitmap image_;
};

// The worked example: 200 x 200 with black 5 x 5 squares at (30,30), (100,60) and (150,150).
inline SymbolImage ThreeSquares()
{
    SymbolImage image(200, 200);
    image.Square(30, 30).Square(100, 60).Square(150, 150);
    return image;
}
