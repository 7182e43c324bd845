/*
 * Small formulas of the tracer: cell size, minimum radius, cell counts, digital lines and edge
 * costs.
 */
#include "appcore/tracing/trace_geometry.h"

#include <cstdint>
#include <cstdlib>

int TraceCellSize(int windowSize)
{
    // Setting the low bit makes the size odd: 10 gives 11, and 9 stays 9.
    return windowSize <= 5 ? 3 : (windowSize | 1);
}

int TraceMinimumRadius(int cellSize)
{
    const int r = cellSize >> 2;
    return r < 1 ? 1 : r;
}

int TraceCellCount(int extent, int cellSize)
{
    // For example, extent 10 and K 3 give 9 / 3 + 1 = 4 cells, the last holding one pixel.
    return extent <= 0 ? 0 : (extent - 1) / cellSize + 1;
}

void DigitalLine(int dx, int dy, std::vector<PixelPoint>& line)
{
    line.clear();
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const int64_t major = xMajor ? dx : dy;
    const int64_t minor = xMajor ? dy : dx;
    const int64_t majorLength = major < 0 ? -major : major;
    const int64_t minorLength = minor < 0 ? -minor : minor;
    const int majorStep = major < 0 ? -1 : 1;
    const int minorStep = minor < 0 ? -1 : 1;
    line.reserve(static_cast<size_t>(majorLength));
    // A Bresenham error in doubled units, kept in 64 bits. At error 0 the minor step is taken only
    // for a positive major axis: (4, 2) gives (1, 1), (2, 1), (3, 2), (4, 2).
    int64_t error = 2 * minorLength - majorLength;
    int a = 0, b = 0;  // along the major and the minor axis
    for (int64_t i = 0; i < majorLength; ++i) {
        if (error > 0 || (error == 0 && major > 0)) {
            b += minorStep;
            error -= 2 * majorLength;
        }
        a += majorStep;
        error += 2 * minorLength;
        line.push_back(xMajor ? PixelPoint{a, b} : PixelPoint{b, a});
    }
}

double TraceEdgeCost(double length, int cellSize)
{
    // Up to K the cost is the length; for K 7 and length 14, q is 2 and the cost is 14 * 1.4 =
    // 19.6.
    if (length <= cellSize) return length;
    const double q = length / cellSize;
    return length * (1 + 0.1 * q * q);
}
