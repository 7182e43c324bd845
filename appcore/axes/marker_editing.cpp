/*
 * Edits an AxisMarkers set, fills and reads the coordinate dialogs, and picks the help text for
 * the current mode. Markers are added in order, so their count decides which dialog boxes apply.
 * With separate axes, markers 0 and 1 carry X and markers 2 and 3 carry Y. Typed values pass
 * through ScanTypedCoordinate, and a failed read leaves the caller's X and Y unchanged.
 */
#include "appcore/axes/marker_editing.h"

#include "appcore/values/c_numbers.h"
#include "appcore/data/view_data.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>

bool AllMarkersSet(const AxisMarkers& m) { return m.axisCount >= (m.useSepAxes ? 4 : 3); }

int HitMarker(const AxisMarkers& m, int x, int y, int size)
{
    // The loop also stops at 4, so an out-of-range count never indexes past the arrays.
    // Differences are taken in 64 bits because pixels may lie at both ends of int.
    for (int i = 0; i < m.axisCount && i < 4; ++i)
        if (std::llabs(int64_t{x} - m.pixX[i]) < size && std::llabs(int64_t{y} - m.pixY[i]) < size) return i;
    return -1;
}

void AddMarker(AxisMarkers& m, int x, int y, double X, double Y)
{
    // A negative count, or a full set of four, adds nothing.
    if (m.axisCount < 0 || m.axisCount >= 4) return;
    const int i = m.axisCount++;
    m.pixX[i] = x;
    m.pixY[i] = y;
    m.valX[i] = X;
    m.valY[i] = Y;
}

void DeleteMarker(AxisMarkers& m, int index)
{
    // A count above 4 is left as it is rather than shifted past the arrays.
    if (index < 0 || index >= m.axisCount || m.axisCount > 4) return;
    for (int i = index; i + 1 < m.axisCount; ++i) {
        m.pixX[i] = m.pixX[i + 1];
        m.pixY[i] = m.pixY[i + 1];
        m.valX[i] = m.valX[i + 1];
        m.valY[i] = m.valY[i + 1];
    }
    --m.axisCount;
}

std::wstring MarkerLabel(const AxisMarkers& m, int index)
{
    if (index < 0 || index > 3) return {};
    if (!m.useSepAxes) return L"(" + FormatCDoubleW(m.valX[index]) + L", " + FormatCDoubleW(m.valY[index]) + L")";
    return index < 2 ? L"X = " + FormatCDoubleW(m.valX[index]) : L"Y = " + FormatCDoubleW(m.valY[index]);
}

MarkerEditRules ModifyRules(const AxisMarkers& m, int index)
{
    const bool three = !m.useSepAxes;
    // With three points every marker may be deleted and edited in X and Y. With separate axes only
    // the last placed marker may be deleted, markers 0 and 1 edit X only, and markers 2 and 3 edit
    // Y only. Example: with four placed, index 1 gives {false, true, false}.
    return {three || index == m.axisCount - 1, three || index < 2, three || index >= 2};
}

bool ScanTypedCoordinate(std::wstring_view text, double& value)
{
    double read;
    if (!ScanCDouble(text, read)) return false;
    // The value goes through a float. An infinity or NaN (typed, or beyond the float's range)
    // is no coordinate: a marker holding one makes a calibration nobody can accept or use.
    if (!std::isfinite(read) || std::fabs(read) > FLT_MAX) return false;
    // The range check above keeps this float conversion finite.
    value = static_cast<float>(read);
    return true;
}

EnterCoordsFields EnterCoordsSetup(int markerCount, int useSepAxes, double X, double Y)
{
    EnterCoordsFields f;
    // From the third separate-axes marker on, only Y is asked for, and the second marker asks only
    // for X. The first marker always shows both boxes, since a blank Y there chooses separate
    // axes.
    if (useSepAxes && markerCount >= 2) {
        f.xEnabled = false;
        f.yText = FormatCDoubleW(Y);
    } else if (useSepAxes && markerCount == 1) {
        f.yEnabled = false;
        f.xText = FormatCDoubleW(X);
    } else {
        f.xText = FormatCDoubleW(X);
        f.yText = FormatCDoubleW(Y);
    }
    return f;
}

namespace {

const wchar_t kBadX[] = L"Invalid value: X-coordinate must be a number.";
const wchar_t kBadY[] = L"Invalid value: Y-coordinate must be a number";

}  // namespace

EnterCoordsOutcome EnterCoordsRead(int markerCount, int& useSepAxes, std::wstring_view xText, std::wstring_view yText,
                                   double& X, double& Y)
{
    EnterCoordsOutcome out;
    if (markerCount == 0) {
        size_t first = 0;
        while (first < yText.size() && static_cast<unsigned>(yText[first]) <= 32) ++first;
        useSepAxes = first == yText.size() ? 1 : 0;
    }
    // The boxes read follow the same split as EnterCoordsSetup; a box that is not read keeps the
    // incoming X or Y.
    const bool readX = !useSepAxes || markerCount < 2;
    const bool readY = !useSepAxes || markerCount >= 2;
    double x = X, y = Y;
    if (readX && !ScanTypedCoordinate(xText, x)) {
        out.message = kBadX;
        return out;
    }
    if (readY && !ScanTypedCoordinate(yText, y)) {
        out.badY = true;
        // The hint about leaving Y empty is added only at the first marker, where an empty box is
        // accepted as choosing separate axes.
        out.message = std::wstring(kBadY) + (markerCount == 0 ? L", or must be left empty to only specify X" : L"") + L".";
        return out;
    }
    // Both values are written only after both reads succeed, so a failure leaves X and Y as they
    // were.
    X = x;
    Y = y;
    out.ok = true;
    return out;
}

EnterCoordsOutcome ModifyMarkerRead(const MarkerEditRules& rules, std::wstring_view xText, std::wstring_view yText,
                                    double& X, double& Y)
{
    EnterCoordsOutcome out;
    double x = X, y = Y;
    if (rules.xEditable && !ScanTypedCoordinate(xText, x)) {
        out.message = kBadX;
        return out;
    }
    if (rules.yEditable && !ScanTypedCoordinate(yText, y)) {
        out.badY = true;
        out.message = std::wstring(kBadY) + L".";
        return out;
    }
    X = x;
    Y = y;
    out.ok = true;
    return out;
}

const wchar_t* SetAxesHelpText(int axisSet, const AxisMarkers& m)
{
    if (axisSet) return L"The axes have been accepted. Click in the image to clear the current axes.";
    const bool sep = m.useSepAxes != 0;
    // The number of markers placed picks the next step to describe; with separate axes, counts 1
    // to 3 walk through the X pair and then the Y pair.
    switch (m.axisCount) {
    case 0:
        return L"Zero point have been set. Three linearly independent points are required. Click in the plot to set "
               L"known coordinates. Alternatively, start with only one X-value.";
    case 1:
        return sep ? L"One X-coordinate has been set. Proceed with next X-coordinate at same Y-location (hold Ctrl to "
                     L"align). Click in the present marker to delete or modify it."
                   : L"One point has been set. Three points are required. Click in the plot to set second known "
                     L"coordinates (hold Ctrl to align). Click in a present marker to delete or modify it.";
    case 2:
        return sep ? L"Both X-coordinates have been set. Proceed with first Y-coord (hold Ctrl to align). Click on a "
                     L"present marker delete or modify it."
                   : L"Two points have been set. Three points are required. Click in the plot to set third known "
                     L"coordinates (hold Ctrl to align). Click in a present marker to delete or modify it.";
    case 3:
        return sep ? L"First Y-coordinate has been set. Proceed with last Y-coordinate at same X-coord (hold Ctrl to "
                     L"align). Click in a present marker to delete or modify it."
                   : L"All point have been set. Click in the plot to accept. Click in a present marker to delete or "
                     L"modify it.";
    case 4:
        return L"All X and Y-coordinates have been set. Click in the plot to accept. Click in a set marker delete or "
               L"modify it.";
    default:
        return nullptr;
    }
}

const wchar_t* ModeHelpText(int mode, int axisSet, const AxisMarkers& m)
{
    switch (mode) {
    case CropImage:
        return L"You can cut the undesired edges of the loaded image by using the left mouse button to drag over the "
               L"region that is desired.";
    case SetAxes:
        return SetAxesHelpText(axisSet, m);
    case ManualPick:
        return L"Click in the plot to add points to the collection. Use right mouse button to select data, Del to "
               L"delete selected data.";
    case ScanForSymbols:
        return L"Click on a symbol to start scanning.";
    default:
        return nullptr;
    }
}
