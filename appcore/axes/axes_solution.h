#pragma once
// Solving a window's calibration from its markers, the texts the acceptance dialog and the
// axes report show of it, and the significant digits that follow from it.

#include "appcore/axes/axis_types.h"

#include <string>

struct AxesSolution {
    bool solvable = false;         // the markers' pixels span the plane
    AxisTransformation transform;  // A1..A4, B1, B2 valid only when solvable; logX, logY as asked
    // Graph steps for one pixel right (X, Y) and one pixel up (X, Y); empty when not solvable.
    std::wstring rightX, rightY, upX, upY;
    std::wstring angle;  // "<a> deg" or "badly scaled"; empty when not solvable
};

// Three markers with X and Y each, or (useSepAxes) markers 0, 1 for X and 2, 3 for Y. On a
// logarithmic axis the equations hold for ln of the values.
AxesSolution SolveAxes(const AxisMarkers& markers, bool logX, bool logY);

// A calibration can be accepted only when all its coefficients and offsets are finite numbers.
bool AxesAcceptable(const AxisTransformation& t);
extern const wchar_t kAxesNotAcceptedMessage[];

// Angle in degrees between the axes as they lie in the image; false when A1·A4 − A2·A3 is
// within 1e-15 of 0 or not a number.
bool AngleBetweenAxes(const AxisTransformation& t, double& degrees);

// Digits for a pixel extent: 1 for 0..9, 2 for 10..99, ...
int DecimalDigits(int extent);
struct AxisExtent;
// Significant digits of X and Y for the calibrated ranges: at least the decimal digits of each
// pixel extent (3 and 3 when both are 0), and enough that the last digit, at the largest magnitude
// of the range, steps no more than one pixel.
void SignificantDigits(const AxisExtent& extent, bool logX, bool logY, int& numsigx, int& numsigy);

// The text of the axes report for an accepted calibration.
std::wstring AxisInfoText(const AxisExtent& extent, const AxisTransformation& t, int numsigx, int numsigy);
