#pragma once
// Keeps a window rectangle inside a screen's work area.

struct WindowRect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    bool operator==(const WindowRect&) const = default;
};

// Shifts `rect` right and down when it sticks out to the left or top, then left and up when it
// sticks out to the right or bottom; a rectangle larger than the work area is cut to it there.
WindowRect ClampToWorkArea(WindowRect rect, const WindowRect& workArea);
