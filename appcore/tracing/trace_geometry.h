#pragma once
// The small formulas of the curve tracer: cell size, node radius, cell grid, digital lines and
// edge costs. Kept apart so each can be checked on its own.

#include "appcore/image/snap_to_line.h"

#include <vector>

// The cell size K, which is also the number of smoothing passes: 3 up to a window of 5, else the
// window size made odd (6 and 7 give 7, 8 gives 9).
int TraceCellSize(int windowSize);

// The radius r around a local minimum: K / 4, at least 1.
int TraceMinimumRadius(int cellSize);

// Cells along one side of the image: (extent - 1) div K + 1.
int TraceCellCount(int extent, int cellSize);

// The digital straight line from (0, 0) to (dx, dy) as max(|dx|, |dy|) offsets, from the first
// step up to and including (dx, dy). The major axis is x when |dx| == |dy|.
void DigitalLine(int dx, int dy, std::vector<PixelPoint>& line);

// Cost of the edge between two nodes `length` apart: the length itself up to K, beyond that
// growing with the square of length / K so that long jumps are taken only when nothing shorter
// connects.
double TraceEdgeCost(double length, int cellSize);
