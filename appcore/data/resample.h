#pragma once
// Resampling a data set to N points at equal X steps between its first and last X, linearly or
// by the natural cubic spline, in log space on logarithmic axes. Every new point lies on the
// image pixel nearest its interpolated value and carries that pixel's graph value.

#include "appcore/axes/axis_types.h"
#include "appcore/data/data_set.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class ResampleOutcome {
    Done,              // points holds the N new points
    TooFewPoints,      // fewer than two points: nothing to do
    NotANumber,        // refused, nothing changes
    NotPositiveOnLog,  // refused, nothing changes
    AllXEqual,         // refused, nothing changes
    OutOfMemory,       // refused, nothing changes
    Canceled,          // "No" at the spline question: points holds the old points sorted on X
    BadlyScaled,       // points holds the old points sorted on X
};

struct ResampleResult {
    ResampleOutcome outcome = ResampleOutcome::TooFewPoints;
    std::vector<DataPoint> points;
};

// True for the outcomes after which the set takes `points` (its undo record "resample data" is
// stored first): Done, Canceled and BadlyScaled.
bool ResampleChangesSet(ResampleOutcome outcome);

// Resamples `points` (graph values and pixels) to `count` >= 2 points. `linearInstead` is asked
// only when the spline is chosen and two neighbouring X values are equal; true means "Yes, do
// linear interpolation instead". Working arrays beyond `memoryLimit` bytes are refused as out of
// memory (by default: the machine's physical memory).
ResampleResult ResamplePoints(const std::vector<DataPoint>& points, int count, const AxisTransformation& t,
                              bool useSpline, const std::function<bool()>& linearInstead,
                              size_t memoryLimit = 0);

// Reads the point count as "%ld": false when nothing is read, it is below 2 or beyond int.
bool ParseResampleCount(const std::wstring& text, int& count);

// Texts of the resample command.
inline constexpr wchar_t kResampleCaption[] = L"Resample:";
inline constexpr wchar_t kResamplePrompt[] = L"Enter new point count:";
inline constexpr wchar_t kResampleUndoName[] = L"resample data";
inline constexpr wchar_t kInvalidPointCountText[] = L"An integer larger than 1 is required for the new number of points";
inline constexpr wchar_t kInvalidPointCountStatus[] = L"Invalid point count";
inline constexpr wchar_t kSplineEqualXQuestion[] =
    L"C-Spline interpolation is not possible: there are X-values of data points that are equal. A functional "
    L"data-set (one Y for each X) is required. Would you like to do linear interpolation instead?";
inline constexpr wchar_t kResampleDoneStatus[] = L"Done resampling";
inline constexpr wchar_t kResampleCanceledStatus[] = L"Resampling was canceled by user";

// The "Error:" box text of a refusal or stop, empty for Done, Canceled and TooFewPoints.
std::wstring ResampleErrorText(ResampleOutcome outcome);
