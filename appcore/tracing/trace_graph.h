#pragma once
// The sparse graph of the curve tracer: local minima of the smoothed cost map and bridge nodes
// along stretches of curve without minima, with the cells of a coarse grid as neighbourhoods.

#include "appcore/image/snap_to_line.h"
#include "appcore/tracing/cost_map.h"

#include <atomic>
#include <cstddef>
#include <vector>

struct TraceGrid {
    int width = 0;   // image size in pixels
    int height = 0;
    int cellSize = 3;  // K
    int radius = 1;    // r
    int cellsX = 0;
    int cellsY = 0;

    TraceGrid(int w, int h, int k);
    size_t CellOf(PixelPoint p) const;
};

// For every cell, the nodes listed in it, in ascending node order.
struct CellLists {
    std::vector<size_t> start;  // cellsX * cellsY + 1 offsets into `nodes`
    std::vector<int> nodes;

    const int* begin(size_t cell) const { return nodes.data() + start[cell]; }
    const int* end(size_t cell) const { return nodes.data() + start[cell + 1]; }
};

// Appends the local minima of `map` below `limit`, marking each -1 in the map: first the even
// cell rows, then the odd ones, each joined in row order so the node order never depends on
// the number of threads. `windowMin` is scratch of the map's size for large windows, which take
// TraceMinimaScratchBytes more of their own. Returns false when the stop flag ended it.
bool ExtractTraceNodes(CostValue* map, const TraceGrid& grid, int limit, const std::atomic<bool>& stop,
                       std::vector<PixelPoint>& nodes, CostValue* windowMin);
size_t TraceMinimaScratchBytes(const TraceGrid& grid);

// Lists every node in each cell of the (2 spread + 1)-square block of cells centred on its own
// cell. Returns false when the stop flag ended it.
bool BuildCellLists(const std::vector<PixelPoint>& nodes, const TraceGrid& grid, int spread,
                    const std::atomic<bool>& stop, CellLists& lists);

// Bridge nodes between pairs of listed nodes whose straight connection no other node follows,
// in cell-row order. Returns false when the stop flag ended it.
bool ConnectTraceNodes(const CostValue* map, const TraceGrid& grid, int limit, const std::vector<PixelPoint>& nodes,
                       const CellLists& lists, const std::atomic<bool>& stop, std::vector<PixelPoint>& bridges);
