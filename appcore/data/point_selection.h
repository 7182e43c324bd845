#pragma once
// Selecting points by a click or a band, and nudging the selection, on a window's data model:
// the current set's points (selection flags in DataSets) or, while tracing, the trace anchors.
// Pixel differences are taken in 64 bits, so points far outside the image never overflow.

#include "appcore/axes/axis_types.h"
#include "appcore/data/data_sets.h"
#include "appcore/data/trace_point.h"

#include <string>
#include <vector>

// Index of the point nearest to `probe` among those with |probe - p| < radius on both axes
// (least squared distance, the first of equal ones); -1 when none qualifies.
int NearestPointIndex(const std::vector<DataPoint>& points, PixelPoint probe, int radius);
int NearestPointIndex(const std::vector<TracePoint>& anchors, PixelPoint probe, int radius);

// Selects the nearest qualifying point, after clearing the selection unless `keep` (Ctrl) is
// set. Returns its index, or -1 with nothing changed.
int SelectNearestPoint(DataSets& sets, PixelPoint probe, int radius, bool keep);
int SelectNearestPoint(std::vector<TracePoint>& anchors, PixelPoint probe, int radius, bool keep);

// Normalises the corners in place (start the smaller, end the larger coordinates), selects every
// point inside the rectangle, edges included, after clearing the selection unless `keep` is set,
// and returns the status text counting the points inside ("data" or "trace" points).
std::wstring SelectInRectangle(DataSets& sets, PixelPoint& start, PixelPoint& end, bool keep);
std::wstring SelectInRectangle(std::vector<TracePoint>& anchors, PixelPoint& start, PixelPoint& end, bool keep);
// "No %s points selected", "Single %s point selected", "%i %s points selected".
std::wstring SelectionCountText(int count, const wchar_t* word);

// Whether the nudge keys have something to move: the selected anchors while tracing, else the
// selected points of the current set.
bool CanMoveSelection(int mode, const DataSets& sets, const std::vector<TracePoint>& anchors);

enum class MoveSelectionOutcome {
    EmptySet,         // nothing to do, no undo record either
    NothingSelected,  // beep, drop the undo record pushed before
    Moved,
};

struct MoveSelectionResult {
    MoveSelectionOutcome outcome = MoveSelectionOutcome::EmptySet;
    int moved = 0;
    std::wstring status;  // empty for EmptySet
};

// Moves the selected points of the current set by (stepX, stepY) pixels and recomputes their
// graph values (0, 0 while the axes are not accepted); pixels stop at the ends of the int range.
// The caller pushes "move selection" before unless the set is empty.
MoveSelectionResult MoveSelection(DataSets& sets, int stepX, int stepY, const AxisTransformation& t, bool axisSet);

inline constexpr const char* kMoveSelectionUndoName = "move selection";
