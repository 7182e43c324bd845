/*
 * Builds and edits data sets: naming them, adding points while refusing a pixel already held,
 * removing, recomputing graph values from pixels through an affine map (exponentiated on
 * logarithmic axes), shifting pixels, and sorting by four orderings that put NaN last. AddPoints
 * reaches AddPoint's result with a hash map of pixels instead of a linear search per point.
 */
#include "appcore/data/data_set.h"

#include "appcore/values/clamped_int.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

std::wstring DataSetName(int number) { return L"data set " + std::to_wstring(number); }

DataSet::DataSet(int number) : name(DataSetName(number)) {}

int DataSet::AddPoint(int px, int py, double dx, double dy)
{
    // A linear search over every point, so n single adds take O(n²) comparisons; AddPoints avoids
    // that for batches.
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].px == px && points[i].py == py) return static_cast<int>(i);
    points.emplace_back(px, py, dx, dy);
    return Count() - 1;
}

int DataSet::AddPoints(const std::vector<DataPoint>& batch)
{
    // px fills the high 32 bits and py the low 32 through unsigned casts, so negative pixels still
    // give distinct keys: (1, -1) gives 0x00000001FFFFFFFF.
    auto pixel = [](const DataPoint& p) { return uint64_t{static_cast<uint32_t>(p.px)} << 32 | static_cast<uint32_t>(p.py); };
    // The pixels held, each with its first point: one look-up per new point instead of a search.
    std::unordered_map<uint64_t, int> held;
    held.reserve(points.size() + batch.size());
    // emplace keeps the first index for a repeated pixel, matching the first point AddPoint's
    // search would find.
    for (size_t i = 0; i < points.size(); ++i) held.emplace(pixel(points[i]), static_cast<int>(i));
    points.reserve(points.size() + batch.size());
    int last = -1;
    for (const DataPoint& p : batch) {
        // Count() is the index the point takes if added; on a held pixel emplace fails and `at`
        // gives the earlier index, also for a pixel repeated within the batch.
        const auto [at, added] = held.emplace(pixel(p), Count());
        if (added) points.push_back(p);
        last = at->second;
    }
    return last;
}

void DataSet::RemoveAt(int index)
{
    if (index < 0 || index >= Count()) return;
    points.erase(points.begin() + index);
}

void DataSet::ApplyTransformation(bool logX, bool logY, const double A[4], const double B[2])
{
    for (DataPoint& p : points) {
        const double x = p.px, y = p.py;
        // dx = A[0]·px + A[2]·py + B[0]; on a logarithmic axis this result is the logarithm, so an
        // affine result of 2 gives dx = e².
        p.dx = A[0] * x + A[2] * y + B[0];
        if (logX) p.dx = std::exp(p.dx);
        p.dy = A[1] * x + A[3] * y + B[1];
        if (logY) p.dy = std::exp(p.dy);
    }
}

void DataSet::ApplyTransformation(const AxisTransformation& t)
{
    const double A[4] = {t.A1, t.A2, t.A3, t.A4};
    const double B[2] = {t.B1, t.B2};
    ApplyTransformation(t.logX != 0, t.logY != 0, A, B);
}

void DataSet::ShiftPoints(int offsetX, int offsetY)
{
    for (DataPoint& p : points) {
        p.px = ShiftClamped(p.px, offsetX);
        p.py = ShiftClamped(p.py, offsetY);
    }
}

namespace {

// Increasing order of keys, NaN after every number.
int CompareKeys(double a, double b)
{
    const bool nanA = std::isnan(a), nanB = std::isnan(b);
    // One NaN goes after the number (+1 when a is NaN); two NaNs compare equal.
    if (nanA || nanB) return nanA == nanB ? 0 : (nanA ? 1 : -1);
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Decreasing order of keys, NaN still last.
int CompareKeysDescending(double a, double b)
{
    const bool nanA = std::isnan(a), nanB = std::isnan(b);
    if (nanA || nanB) return nanA == nanB ? 0 : (nanA ? 1 : -1);
    return a > b ? -1 : (a < b ? 1 : 0);
}

}  // namespace

int CompareXAscending(const DataPoint& a, const DataPoint& b) { return CompareKeys(a.dx, b.dx); }
int CompareXDescending(const DataPoint& a, const DataPoint& b) { return CompareKeysDescending(a.dx, b.dx); }
int CompareYAscending(const DataPoint& a, const DataPoint& b) { return CompareKeys(a.dy, b.dy); }
int CompareYDescending(const DataPoint& a, const DataPoint& b) { return CompareKeysDescending(a.dy, b.dy); }

void SortPoints(DataSet& set, PointOrdering ordering)
{
    // std::sort needs a less-than, so only a negative comparison counts as "before".
    std::sort(set.points.begin(), set.points.end(),
              [ordering](const DataPoint& a, const DataPoint& b) { return ordering(a, b) < 0; });
}
