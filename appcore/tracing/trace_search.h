#pragma once
// The best-first search of the curve tracer: joins each anchor to the next over the graph's
// nodes, with the neighbours of a node being the nodes listed in its own cell.

#include "appcore/image/snap_to_line.h"
#include "appcore/tracing/trace_graph.h"
#include "appcore/tracing/trace_types.h"

#include <atomic>
#include <vector>

// Nodes 0 .. anchorCount - 1 are the anchors. `path` starts with the first anchor and gains one
// segment at a time. Returns Traced when every segment was joined, else NoConnection (also when
// the stop flag ended it); the path then keeps the segments found so far.
TraceCode SearchTracePath(const std::vector<PixelPoint>& nodes, int anchorCount, const TraceGrid& grid,
                          const CellLists& lists, TraceDirection direction, const std::atomic<bool>& stop,
                          std::vector<PixelPoint>& path);
