#pragma once
// Keeps a window rectangle inside a screen's work area, and places cascaded windows.

#include <vector>

struct WindowRect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    bool operator==(const WindowRect&) const = default;
};

// Shifts `rect` right and down when it sticks out to the left or top, then left and up when it
// sticks out to the right or bottom; a rectangle larger than the work area is cut to it there.
WindowRect ClampToWorkArea(WindowRect rect, const WindowRect& workArea);

// Rectangles for `count` cascaded windows in an area of areaWidth x areaHeight (origin 0, 0):
// each two thirds of the area, never smaller than minWidth x minHeight unless the area is, and
// each `step` right of and below the one before; when the next one would stick out, the
// cascade starts again at the top left.
std::vector<WindowRect> CascadeWindows(int count, int areaWidth, int areaHeight, int step, int minWidth, int minHeight);
