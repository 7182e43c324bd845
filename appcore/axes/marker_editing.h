#pragma once
// Placing, changing and deleting axis markers, and what the marker dialogs show and accept.

#include "appcore/axes/axis_types.h"

#include <string>
#include <string_view>

// All markers of the chosen style are placed (3, or 4 with separate axes).
bool AllMarkersSet(const AxisMarkers& m);

// The first valid marker within `size` pixels in x and y (both strict), or -1.
int HitMarker(const AxisMarkers& m, int x, int y, int size);

// Stores a new marker in the next slot (ignored when all four are used).
void AddMarker(AxisMarkers& m, int x, int y, double X, double Y);
// Removes marker i; later markers move down one slot.
void DeleteMarker(AxisMarkers& m, int index);

// The label drawn next to marker i: "(X, Y)", or with separate axes "X = x" / "Y = y".
std::wstring MarkerLabel(const AxisMarkers& m, int index);

// What the modify dialog allows for marker i of the placed ones.
struct MarkerEditRules {
    bool deleteAllowed = true;
    bool xEditable = true;
    bool yEditable = true;
};
MarkerEditRules ModifyRules(const AxisMarkers& m, int index);

// A typed coordinate read as "%f" into a float: blanks skipped, trailing text ignored, about
// seven significant digits kept. False when the text holds no number, or one that is not finite
// as a float (infinity, NaN, beyond the float's range).
bool ScanTypedCoordinate(std::wstring_view text, double& value);

// The coordinate dialog for the marker with index markerCount.
struct EnterCoordsFields {
    bool xEnabled = true;
    bool yEnabled = true;
    std::wstring xText;  // empty for a disabled box
    std::wstring yText;
};
EnterCoordsFields EnterCoordsSetup(int markerCount, int useSepAxes, double X, double Y);

// Reading the typed texts at OK. At the first marker a blank Y box chooses separate axes, written
// into useSepAxes even when a value then fails. On failure `message` is the error text and
// `badY` tells which box gets the focus.
struct EnterCoordsOutcome {
    bool ok = false;
    bool badY = false;
    std::wstring message;
};
EnterCoordsOutcome EnterCoordsRead(int markerCount, int& useSepAxes, std::wstring_view xText, std::wstring_view yText,
                                   double& X, double& Y);
// The same for the modify dialog: only editable values are read.
EnterCoordsOutcome ModifyMarkerRead(const MarkerEditRules& rules, std::wstring_view xText, std::wstring_view yText,
                                    double& X, double& Y);

// The help text of a mode (TraceCurve's own texts come from the tracer); null when it stays
// unchanged (PickBackgroundColor, TraceCurve, SetAxes with a marker count outside 0..4).
const wchar_t* ModeHelpText(int mode, int axisSet, const AxisMarkers& m);
// The help text for SetAxes in the given state; null when it stays unchanged (a marker count
// outside 0..4).
const wchar_t* SetAxesHelpText(int axisSet, const AxisMarkers& m);
