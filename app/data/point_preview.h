#pragma once
// Curves a dialog lets its window draw while it is open, in place of the window's own points.

#include <vector>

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
