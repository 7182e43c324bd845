#pragma once
// Curves a dialog lets its window draw while it is open, in place of the window's own points.

#include "appcore/values/colorref.h"

#include <vector>

// The colours of the preview's curves; curve c takes entry c mod 16.
inline constexpr Colorref PointPreviewColors[16] = {
    MakeColorref(0, 0, 255),     MakeColorref(255, 0, 0),     MakeColorref(0, 255, 0),     MakeColorref(0, 255, 255),
    MakeColorref(255, 0, 255),   MakeColorref(255, 255, 0),   MakeColorref(255, 128, 128), MakeColorref(128, 255, 128),
    MakeColorref(128, 128, 255), MakeColorref(128, 255, 255), MakeColorref(255, 128, 255), MakeColorref(255, 255, 128),
    MakeColorref(0, 0, 0),       MakeColorref(192, 192, 192), MakeColorref(128, 128, 128), MakeColorref(48, 48, 48),
};

class IPointPreview {
public:
    virtual ~IPointPreview() = default;
    // The number of curves; 0 when there is nothing to draw.
    virtual int GetCurveCount() const = 0;
    // Empties both vectors, then fills them with the graph values of curve `index`.
    virtual void GetCurve(int index, std::vector<double>& xs, std::vector<double>& ys) const = 0;
};

// The window that shows a preview: it keeps the pointer (not owned) and draws from it until it
// is set back to null.
class PointPreviewHost {
public:
    virtual ~PointPreviewHost() = default;
    virtual void SetPointPreview(IPointPreview* preview) = 0;
    // The curves changed: draw again.
    virtual void InvalidatePreview() = 0;
};
