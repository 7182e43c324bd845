/*
 * Resamples a point list to a chosen count at equal X steps, after refusing input it cannot use,
 * and maps each outcome to the text the command shows. The points are copied and sorted on X, then
 * turned into X and Y arrays, in log space on logarithmic axes. Those arrays are interpolated
 * either linearly or through the spline's second derivatives. Each interpolated value is mapped
 * back to its nearest pixel by inverting the axis transformation, and that pixel's graph value
 * becomes the new point's value.
 */
#include "appcore/data/resample.h"

#include "appcore/values/c_numbers.h"
#include "appcore/data/spline.h"
#include "appcore/geometry/view_geometry.h"
#include "base/huge_pages.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <new>

namespace {

size_t PhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    // A failed query gives SIZE_MAX, which no working size exceeds. When no limit is passed, a
    // failed reservation is then the only refusal.
    if (pages <= 0 || size <= 0) return SIZE_MAX;
    return static_cast<size_t>(pages) * static_cast<size_t>(size);
}

// Room for `count` elements, in huge pages where the block is large: faulting in fresh 4 KiB
// pages one at a time costs more than the resampling itself.
template <typename T>
void Reserve(std::vector<T>& v, size_t count)
{
    v.reserve(count);
    AdviseHugePages(v.data(), count * sizeof(T));
}

// Bytes of the working arrays, or SIZE_MAX when the sum overflows.
size_t WorkingBytes(size_t n, size_t count, bool spline)
{
    const size_t perOld = sizeof(DataPoint) + 2 * sizeof(double) + (spline ? 2 * sizeof(double) : 0);
    const size_t perNew = sizeof(DataPoint);
    // Bounding each count by SIZE_MAX / 2 divided by its element size keeps both products below
    // half the range, so their sum cannot wrap.
    if (n > SIZE_MAX / 2 / perOld || count > SIZE_MAX / 2 / perNew) return SIZE_MAX;
    return n * perOld + count * perNew;
}

// The pixel a value in the axes' (log) space lands on; false when it has none.
bool NearestPixel(const AxisTransformation& t, double det, double x, double y, int& px, int& py)
{
    const double dX = x - t.B1, dY = y - t.B2;
    // Solves x = A1*px + A3*py + B1 and y = A2*px + A4*py + B2 for the pixel, then rounds halves
    // up: 2.5 gives 3 and -2.5 gives -2.
    const double fx = std::floor((t.A4 * dX - t.A3 * dY) / det + 0.5);
    const double fy = std::floor((t.A1 * dY - t.A2 * dX) / det + 0.5);
    // The negated test also rejects NaN, which fails every comparison.
    if (!(fx >= INT_MIN && fx <= INT_MAX && fy >= INT_MIN && fy <= INT_MAX)) return false;
    px = static_cast<int>(fx);
    py = static_cast<int>(fy);
    return true;
}

}  // namespace

bool ResampleChangesSet(ResampleOutcome outcome)
{
    return outcome == ResampleOutcome::Done || outcome == ResampleOutcome::Canceled ||
           outcome == ResampleOutcome::BadlyScaled;
}

std::wstring ResampleErrorText(ResampleOutcome outcome)
{
    switch (outcome) {
    case ResampleOutcome::NotANumber: return L"The data set holds values that are not numbers, unable to resample";
    case ResampleOutcome::NotPositiveOnLog: return L"Values of zero or below cannot be resampled on a logarithmic axis";
    case ResampleOutcome::AllXEqual: return L"All points of the data set have the same X value, unable to resample";
    case ResampleOutcome::OutOfMemory: return L"Out of memory...";
    case ResampleOutcome::BadlyScaled: return L"The axes are badly scaled, unable to resample";
    default: return {};
    }
}

bool ParseResampleCount(const std::wstring& text, int& count)
{
    int64_t value = 0;
    if (!ScanCLong(text, value) || value < 2 || value > INT_MAX) return false;
    count = static_cast<int>(value);
    return true;
}

ResampleResult ResamplePoints(const std::vector<DataPoint>& points, int count, const AxisTransformation& t,
                              bool useSpline, const std::function<bool()>& linearInstead, size_t memoryLimit)
{
    ResampleResult result;
    const size_t n = points.size();
    // Returns the default result: TooFewPoints with no points.
    if (n < 2 || count < 2) return result;

    // Refusals come before anything changes.
    for (const DataPoint& p : points) {
        if (!std::isfinite(p.dx) || !std::isfinite(p.dy)) return {ResampleOutcome::NotANumber, {}};
    }
    for (const DataPoint& p : points) {
        if ((t.logX && p.dx <= 0) || (t.logY && p.dy <= 0)) return {ResampleOutcome::NotPositiveOnLog, {}};
    }
    const auto [lowest, highest] = std::minmax_element(
        points.begin(), points.end(), [](const DataPoint& a, const DataPoint& b) { return a.dx < b.dx; });
    // Equal least and greatest X would make the step zero.
    if (lowest->dx == highest->dx) return {ResampleOutcome::AllXEqual, {}};

    const size_t N = static_cast<size_t>(count);
    if (WorkingBytes(n, N, useSpline) > (memoryLimit ? memoryLimit : PhysicalMemory()))
        return {ResampleOutcome::OutOfMemory, {}};
    std::vector<DataPoint> sorted, fresh;
    std::vector<double> X, Y, y2, u;
    // Reserving everything first means a bad_alloc ends the call before the input is sorted or any
    // new point is made.
    try {
        Reserve(sorted, n);
        Reserve(fresh, N);
        Reserve(X, n);
        Reserve(Y, n);
        if (useSpline) {
            Reserve(y2, n);
            Reserve(u, n);
        }
    } catch (const std::bad_alloc&) {
        return {ResampleOutcome::OutOfMemory, {}};
    }

    sorted.assign(points.begin(), points.end());
    std::sort(sorted.begin(), sorted.end(), [](const DataPoint& a, const DataPoint& b) { return a.dx < b.dx; });
    for (const DataPoint& p : sorted) {
        X.push_back(t.logX ? std::log(p.dx) : p.dx);
        Y.push_back(t.logY ? std::log(p.dy) : p.dy);
    }
    // Each stop hands back the sorted copy of the old points, so it is called only on return paths
    // after the sort.
    const auto stop = [&](ResampleOutcome outcome) {
        result.outcome = outcome;
        result.points = std::move(sorted);
        return std::move(result);
    };

    // With a count of two, only the end points are produced, so no spline is needed.
    bool spline = useSpline && N > 2;
    if (spline) {
        bool equalNeighbours = false;
        // After the sort, equal X values sit side by side, so comparing neighbours finds every
        // duplicate.
        for (size_t i = 1; i < n && !equalNeighbours; ++i) equalNeighbours = X[i] == X[i - 1];
        if (equalNeighbours) {
            // A missing callback counts as No.
            if (!linearInstead || !linearInstead()) return stop(ResampleOutcome::Canceled);
            spline = false;
        } else {
            y2.resize(n);
            u.resize(n);
            SplineSecondDerivatives(static_cast<int>(n), X.data(), Y.data(), y2.data(), u.data());
        }
    }
    const double det = t.A1 * t.A4 - t.A2 * t.A3;
    // NearestPixel cannot invert a near-zero determinant.
    if (det > -1e-15 && det < 1e-15) return stop(ResampleOutcome::BadlyScaled);

    // The end points carry over; the inner ones lie at a running sum of equal steps.
    const double h = (X[n - 1] - X[0]) / static_cast<double>(N - 1);
    // For example, X from 0 to 10 with count 5 gives h = 2.5 and inner x values of 2.5, 5 and 7.5;
    // the end value 10 is taken exactly from the last point.
    double x = X[0];
    size_t k = 1;
    for (size_t j = 0; j < N; ++j) {
        double vx, vy;
        if (j == 0) {
            vx = X[0];
            vy = Y[0];
        } else if (j == N - 1) {
            vx = X[n - 1];
            vy = Y[n - 1];
        } else {
            x = x + h;
            // The running sum may pass the last X by a rounding step: the last interval stays.
            while (k < n - 1 && x > X[k]) ++k;
            // k is the first index with X[k] >= x, capped at n - 1. It only rises, because x does,
            // and the interval used is X[k - 1] to X[k].
            if (spline) {
                vy = SplineInterpolate(X.data(), Y.data(), y2.data(), static_cast<int>(k), x);
            } else if (X[k] == X[k - 1]) {
                vy = Y[k];
            } else {
                // For example, X values 2 and 4 with Y values 10 and 20 give 12.5 at x = 2.5.
                vy = Y[k - 1] + (x - X[k - 1]) * (Y[k] - Y[k - 1]) / (X[k] - X[k - 1]);
            }
            vx = x;
        }
        int px = 0, py = 0;
        if (!NearestPixel(t, det, vx, vy, px, py)) return stop(ResampleOutcome::BadlyScaled);
        double gx = 0, gy = 0;
        // The new point carries the pixel's own graph value, not the interpolated one, so its
        // pixel and graph values agree.
        PixelToGraph(t, true, {px, py}, gx, gy);
        fresh.emplace_back(px, py, gx, gy);
    }
    result.outcome = ResampleOutcome::Done;
    result.points = std::move(fresh);
    return result;
}
