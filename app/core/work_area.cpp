#include "app/core/work_area.h"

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
