#pragma once
// The document's colours are kept as the program always stored them: 0x00BBGGRR,
// red in the low byte. Pixels read from a bitmap are 0x00RRGGBB; these helpers bridge the two.

#include <cstdint>

using Colorref = uint32_t;

constexpr Colorref MakeColorref(int red, int green, int blue)
{
    return static_cast<Colorref>((red & 0xFF) | (green & 0xFF) << 8 | (blue & 0xFF) << 16);
}
constexpr int ColorrefRed(Colorref c) { return c & 0xFF; }
constexpr int ColorrefGreen(Colorref c) { return (c >> 8) & 0xFF; }
constexpr int ColorrefBlue(Colorref c) { return (c >> 16) & 0xFF; }

constexpr Colorref kWhite = 0xFFFFFF;
