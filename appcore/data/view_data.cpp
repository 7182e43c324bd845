/*
 * Moves a window's pixel-based state together when the image shifts, copies calibration into a
 * further window, and decides whether closing a window loses work that no other window holds.
 */
#include "appcore/data/view_data.h"

#include "appcore/values/clamped_int.h"
#include "appcore/geometry/view_geometry.h"

#include <algorithm>

void ViewData::ShiftPixelPositions(int dx, int dy, bool moveTracePath)
{
    ShiftMarkers(markers, transform, axisSet != 0, dx, dy);
    dataSets.ShiftAllPoints(dx, dy);
    // Left alone when false, so the path a running trace worker writes is not touched from here.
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

void ViewData::CopyCalibrationFrom(const ViewData& first)
{
    markers = first.markers;
    transform = first.transform;
    axisSet = first.axisSet;
    numsigx = first.numsigx;
    numsigy = first.numsigy;
}

namespace {

bool SameCalibration(const ViewData& a, const ViewData& b)
{
    return a.axisSet == b.axisSet && a.markers == b.markers && a.transform == b.transform;
}

}  // namespace

bool HoldsOwnWork(const ViewData& window, const std::vector<const ViewData*>& others)
{
    // Sets other than a new window's hold points, names or sets the user made.
    if (window.dataSets.Sets() != DataSets().Sets() || !window.tracePoints.empty()) return true;
    // Accepted axes or even one placed marker count as calibration; with no other windows none_of
    // is true, so such a window always holds its own work.
    const bool calibrated = window.axisSet != 0 || window.markers.axisCount > 0;
    return calibrated &&
           std::none_of(others.begin(), others.end(), [&](const ViewData* o) { return SameCalibration(window, *o); });
}
