/*
 * Moves a window's pixel-based state when the image's pixel grid shifts, and copies one window's
 * axes calibration into another.
 */
#include "app/data/view_data.h"

#include "app/core/clamped_int.h"
#include "app/view/view_geometry.h"

// Markers, data points and trace points always move; the trace path moves only on request. Each
// coordinate goes through ShiftClamped.
void ViewData::ShiftPixelPositions(int dx, int dy, bool moveTracePath)
{
    ShiftMarkers(markers, transform, axisSet != 0, dx, dy);
    dataSets.ShiftAllPoints(dx, dy);
    if (moveTracePath) {
        for (PixelPoint& p : tracePath) {
            p.x = ShiftClamped(p.x, dx);
            p.y = ShiftClamped(p.y, dy);
        }
    }
    for (TracePoint& t : tracePoints) {
        t.px = ShiftClamped(t.px, dx);
        t.py = ShiftClamped(t.py, dy);
    }
}

// Takes only the calibration: markers, transform, axisSet and the two numsig values; data sets and
// traces stay.
void ViewData::CopyCalibrationFrom(const ViewData& first)
{
    markers = first.markers;
    transform = first.transform;
    axisSet = first.axisSet;
    numsigx = first.numsigx;
    numsigy = first.numsigy;
}
