#pragma once
// A window's calibration: the marker references the user placed and the transformation solved
// from them.

// X' = A1·px + A3·py + B1, Y' = A2·px + A4·py + B2; exp() on a logarithmic axis.
struct AxisTransformation {
    double A1 = 0, A2 = 0, A3 = 0, A4 = 0, B1 = 0, B2 = 0;
    int logX = 0;
    int logY = 0;
    bool operator==(const AxisTransformation&) const = default;
};

// Up to four calibration references as parallel arrays; entries 0 .. axisCount-1 are valid.
// With separate axes, markers 0 and 1 carry X values and markers 2 and 3 Y values.
struct AxisMarkers {
    int axisCount = 0;
    int useSepAxes = 0;
    int pixX[4] = {};
    int pixY[4] = {};
    double valX[4] = {};
    double valY[4] = {};
    bool operator==(const AxisMarkers&) const = default;
};
