#pragma once
// The quick-colour grid: 3 columns by 14 rows of fixed colours, 20 x 15 pixels a cell.

#include <cstdint>

inline constexpr int kQuickColumns = 3, kQuickRows = 14, kQuickCellWidth = 20, kQuickCellHeight = 15;
inline constexpr int kQuickGridWidth = kQuickColumns * kQuickCellWidth;   // 60
inline constexpr int kQuickGridHeight = kQuickRows * kQuickCellHeight;    // 210

// 0x00BBGGRR, row r column c at r * 3 + c.
extern const uint32_t QuickColors[kQuickRows * kQuickColumns];

struct QuickCell {
    int column = -1, row = -1;
    bool Valid() const { return column >= 0; }
    bool operator==(const QuickCell&) const = default;
};

// The cell under a client point; (-1, -1) outside the grid.
QuickCell QuickCellAt(int x, int y);

// A cell's swatch: left, top, and the exclusive right and bottom (a black border around the
// colour); the 1-pixel ring around it belongs to the cell too.
struct QuickSwatch {
    int left, top, right, bottom;
};
QuickSwatch QuickSwatchOf(int column, int row);
