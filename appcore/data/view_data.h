#pragma once
// Everything one window knows beyond the document's image: its mode, calibration, number
// formats, data sets and trace anchors. The window owns one; undo records and document files
// copy it; a new window on the same document starts from a copy of the first window's.

#include "appcore/axes/axis_types.h"
#include "appcore/data/data_sets.h"
#include "appcore/data/trace_point.h"

#include <string>
#include <vector>

enum ViewMode { CropImage = 0, SetAxes = 1, ManualPick = 2, TraceCurve = 3, ScanForSymbols = 4, PickBackgroundColor = 100 };

struct ViewData {
    int axisSet = 0;   // axes accepted
    int connect = 0;   // lines between the points
    int mode = SetAxes;
    int numsigx = -1;  // significant digits; -1 while the axes are not accepted
    int numsigy = -1;
    AxisMarkers markers;
    AxisTransformation transform;
    std::wstring screenFormat;  // printf formats built from the user formats and the digits
    std::wstring outputFormat;
    DataSets dataSets;
    std::vector<TracePoint> tracePoints;
    TracePath tracePath;  // the tracer's result; written by its worker while one runs

    // A further window on a document starts with the first window's calibration and digits
    // (not its data, mode, connect flag or trace).
    void CopyCalibrationFrom(const ViewData& first);
    // Graph values of every data point from its pixel with the current transformation.
    void RecalculateValues() { dataSets.RecalculateValues(transform); }
    // After the image moved under the window: markers (and B1, B2 when accepted), data points,
    // trace anchors and, unless a trace worker is writing it, the traced path move by -(dx, dy).
    void ShiftPixelPositions(int dx, int dy, bool moveTracePath = true);

    bool operator==(const ViewData&) const = default;
};

// Whether closing `window` would lose work that none of `others` holds: data sets other than a
// new window's (a point, a set name, a further set), a trace anchor, or a calibration (markers
// placed or axes accepted) that no other window shares.
bool HoldsOwnWork(const ViewData& window, const std::vector<const ViewData*>& others);
