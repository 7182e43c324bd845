/*
 * Keeps a window rectangle inside a work area, one axis at a time, and lays out a cascade of
 * equal-sized windows.
 */
#include "appcore/geometry/work_area.h"

#include <algorithm>

namespace {

// One axis: near and far edges of the rectangle against those of the work area.
void ClampAxis(int& nearEdge, int& farEdge, int areaNear, int areaFar)
{
    if (nearEdge < areaNear) {
        farEdge += areaNear - nearEdge;
        nearEdge = areaNear;
    }
    if (farEdge > areaFar) {
        nearEdge -= farEdge - areaFar;
        farEdge = areaFar;
        // A rectangle larger than the area would start before it after the second shift, so its
        // near edge is pinned there and the rectangle is cut to the area.
        if (nearEdge < areaNear) nearEdge = areaNear;
    }
}

}  // namespace

WindowRect ClampToWorkArea(WindowRect rect, const WindowRect& workArea)
{
    ClampAxis(rect.left, rect.right, workArea.left, workArea.right);
    ClampAxis(rect.top, rect.bottom, workArea.top, workArea.bottom);
    return rect;
}

std::vector<WindowRect> CascadeWindows(int count, int areaWidth, int areaHeight, int step, int minWidth, int minHeight)
{
    areaWidth = std::max(areaWidth, 1);
    areaHeight = std::max(areaHeight, 1);
    step = std::max(step, 1);
    const int width = std::min(std::max(areaWidth * 2 / 3, minWidth), areaWidth);
    const int height = std::min(std::max(areaHeight * 2 / 3, minHeight), areaHeight);
    // Counts the offsets that fit on both axes: an area of 900x600 with step 30 gives windows of
    // 600x400 and min(10, 6) + 1 = 7 places.
    const int places = std::min((areaWidth - width) / step, (areaHeight - height) / step) + 1;
    std::vector<WindowRect> rects;
    for (int i = 0; i < count; ++i) {
        // With 7 places the eighth window, i = 7, goes back to offset 0.
        const int offset = (i % places) * step;
        rects.push_back({offset, offset, offset + width, offset + height});
    }
    return rects;
}
