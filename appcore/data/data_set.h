#pragma once
// A collected value and the named sets that hold them, with the four orderings sets are sorted by.

#include "appcore/axes/axis_types.h"

#include <string>
#include <vector>

struct DataPoint {
    DataPoint() = default;
    DataPoint(int px, int py, double dx, double dy) : px(px), py(py), dx(dx), dy(dy) {}
    int px = 0;  // image pixel
    int py = 0;
    double dx = 0;  // graph value (the value itself on a logarithmic axis)
    double dy = 0;
    bool operator==(const DataPoint&) const = default;
};

// Points in list order. Two points may share a pixel; only AddPoint refuses that.
struct DataSet {
    // Named "data set <number>".
    explicit DataSet(int number = 0);

    int Count() const { return static_cast<int>(points.size()); }
    // Index of the new point, or of the first point already at that pixel (left unchanged).
    int AddPoint(int px, int py, double dx, double dy);
    // AddPoint for each point of `batch` in order, in one pass over the set: a pixel the set (or
    // the batch before) holds is not added again. Returns what AddPoint returns for the last
    // point, -1 for an empty batch.
    int AddPoints(const std::vector<DataPoint>& batch);
    // An index outside 0..Count()-1 does nothing.
    void RemoveAt(int index);
    void Clear() { points.clear(); }
    // Graph values of every point from its pixel.
    void ApplyTransformation(bool logX, bool logY, const double A[4], const double B[2]);
    void ApplyTransformation(const AxisTransformation& t);
    // Subtracts the offsets from every pixel; graph values stay.
    void ShiftPoints(int offsetX, int offsetY);

    bool operator==(const DataSet&) const = default;

    std::wstring name;
    std::vector<DataPoint> points;
};

std::wstring DataSetName(int number);

// -1, 0 or +1. A NaN key sorts after every number in both directions and equals another NaN, so
// each ordering is a strict weak order and safe for std::sort.
int CompareXAscending(const DataPoint& a, const DataPoint& b);
int CompareXDescending(const DataPoint& a, const DataPoint& b);
int CompareYAscending(const DataPoint& a, const DataPoint& b);
int CompareYDescending(const DataPoint& a, const DataPoint& b);

using PointOrdering = int (*)(const DataPoint&, const DataPoint&);
// Sorts the set's points by one of the orderings (equal keys in no defined order).
void SortPoints(DataSet& set, PointOrdering ordering);
