/*
 * Holds the 42 quick colours in 0x00BBGGRR form and the mapping between client pixels and grid
 * cells. The first two rows are white and greys. Every later row is one hue, in light, full and
 * dark.
 */
#include "imagelayer/dialogs/quick_colors.h"

namespace {
// Red goes in the low byte, so Rgb(255, 128, 0) is 0x000080FF.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }
}  // namespace

const uint32_t QuickColors[kQuickRows * kQuickColumns] = {
    Rgb(255, 255, 255), Rgb(0, 0, 0),       Rgb(32, 32, 32),
    Rgb(64, 64, 64),    Rgb(192, 192, 192), Rgb(224, 224, 224),
    Rgb(255, 128, 128), Rgb(255, 0, 0),     Rgb(128, 0, 0),
    Rgb(255, 128, 192), Rgb(255, 0, 128),   Rgb(128, 0, 64),
    Rgb(255, 128, 255), Rgb(255, 0, 255),   Rgb(128, 0, 128),
    Rgb(192, 128, 255), Rgb(128, 0, 255),   Rgb(64, 0, 128),
    Rgb(128, 128, 255), Rgb(0, 0, 255),     Rgb(0, 0, 128),
    Rgb(128, 192, 255), Rgb(0, 128, 255),   Rgb(0, 64, 128),
    Rgb(128, 255, 255), Rgb(0, 255, 255),   Rgb(0, 128, 128),
    Rgb(128, 255, 192), Rgb(0, 255, 128),   Rgb(0, 128, 64),
    Rgb(128, 255, 128), Rgb(0, 255, 0),     Rgb(0, 128, 0),
    Rgb(192, 255, 128), Rgb(128, 255, 0),   Rgb(64, 128, 0),
    Rgb(255, 255, 128), Rgb(255, 255, 0),   Rgb(128, 128, 0),
    Rgb(255, 192, 128), Rgb(255, 128, 0),   Rgb(128, 64, 0),
};

QuickCell QuickCellAt(int x, int y)
{
    // Any point outside the 60 x 210 grid returns the default (-1,-1). Integer division picks the
    // cell, so (45,31) gives column 2, row 2.
    if (x < 0 || x >= kQuickGridWidth || y < 0 || y >= kQuickGridHeight) return {};
    return {x / kQuickCellWidth, y / kQuickCellHeight};
}

QuickSwatch QuickSwatchOf(int column, int row)
{
    // For column 1, row 2 this gives 21, 31, 39, 44. The cell itself spans 20..39 by 30..44, so x
    // 20, x 39, y 30 and y 44 form the ring around the swatch.
    return {column * kQuickCellWidth + 1, row * kQuickCellHeight + 1, column * kQuickCellWidth + 19,
            row * kQuickCellHeight + 14};
}
