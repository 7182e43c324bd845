#include "appcore/tracing/trace_graph.h"

#include "base/parallel_ranges.h"
#include "appcore/tracing/trace_geometry.h"
#include "appcore/tracing/window_minimum.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

TraceGrid::TraceGrid(int w, int h, int k)
    : width(w), height(h), cellSize(k), radius(TraceMinimumRadius(k)),
      cellsX(TraceCellCount(w, k)), cellsY(TraceCellCount(h, k))
{
}

size_t TraceGrid::CellOf(PixelPoint p) const
{
    return static_cast<size_t>(p.y / cellSize) * static_cast<size_t>(cellsX) + static_cast<size_t>(p.x / cellSize);
}

namespace {

size_t Index(const TraceGrid& grid, int64_t x, int64_t y)
{
    return static_cast<size_t>(y) * static_cast<size_t>(grid.width) + static_cast<size_t>(x);
}

// Windows up to this radius are looked at pixel by pixel: a few loads per candidate cost less
// than the two passes of a sliding minimum over the whole map.
constexpr int kDirectRadius = 2;
constexpr int kSkim = 16;

// No value of the clipped (2r + 1)-square around (x, y) lies below c.
bool IsLocalMinimum(const CostValue* map, const TraceGrid& grid, int x, int y, int c)
{
    const int64_t r = grid.radius;
    const int64_t x0 = std::max<int64_t>(0, x - r), x1 = std::min<int64_t>(grid.width - 1, x + r);
    const int64_t y0 = std::max<int64_t>(0, y - r), y1 = std::min<int64_t>(grid.height - 1, y + r);
    for (int64_t yy = y0; yy <= y1; ++yy) {
        const CostValue* row = map + Index(grid, 0, yy);
        for (int64_t xx = x0; xx <= x1; ++xx)
            if (row[xx] < c) return false;
    }
    return true;
}

// A minimum at (x, y): no pixel within r of it can become one now, so its window is marked in
// the window minima as holding a value below any cost.
void ClaimWindow(CostValue* windowMin, const TraceGrid& grid, int64_t x, int64_t y)
{
    const int64_t r = grid.radius;
    const int64_t x0 = std::max<int64_t>(0, x - r), x1 = std::min<int64_t>(grid.width - 1, x + r);
    const int64_t y0 = std::max<int64_t>(0, y - r), y1 = std::min<int64_t>(grid.height - 1, y + r);
    for (int64_t yy = y0; yy <= y1; ++yy) {
        CostValue* row = windowMin + Index(grid, 0, yy);
        std::fill(row + x0, row + x1 + 1, CostValue{-1});
    }
}

// The minima of one cell row, scanned row by row from the left. A pixel is a minimum when no
// pixel of its clipped (2r + 1)-square lies below its cost, counting the -1 of every minimum
// found before it. With `windowMin` (large windows): its window minimum, taken before the scan,
// is not below its cost and no earlier minimum has claimed its window.
bool ExtractCellRow(CostValue* map, CostValue* windowMin, const TraceGrid& grid, int limit, int cellRow,
                    const std::atomic<bool>& stop, std::vector<PixelPoint>& found)
{
    const int64_t y0 = static_cast<int64_t>(grid.cellSize) * cellRow;
    const int64_t y1 = std::min<int64_t>(grid.height, y0 + grid.cellSize);
    for (int64_t y = y0; y < y1; ++y) {
        CostValue* row = map + Index(grid, 0, y);
        const CostValue* least = windowMin ? windowMin + Index(grid, 0, y) : nullptr;
        for (int64_t x = 0; x < grid.width;) {
            // Paper lies above the limit: a stretch of 16 without a candidate is passed at once.
            if (x + kSkim <= grid.width) {
                bool candidate = false;
                for (int k = 0; k < kSkim; ++k) candidate |= row[x + k] < limit;
                if (!candidate) {
                    x += kSkim;
                    continue;
                }
            }
            const int c = row[x];
            if (c < limit && (least ? least[x] >= c : IsLocalMinimum(map, grid, static_cast<int>(x), static_cast<int>(y), c))) {
                found.push_back({static_cast<int>(x), static_cast<int>(y)});
                // Among equal costs the first in scan order wins.
                row[x] = -1;
                if (least) ClaimWindow(windowMin, grid, x, y);
                x += grid.radius;
            } else {
                ++x;
            }
        }
        if (StopRequested(stop)) return false;
    }
    return true;
}

}  // namespace

size_t TraceMinimaScratchBytes(const TraceGrid& grid)
{
    return grid.radius <= kDirectRadius ? 0 : WindowMinimumScratchBytes(grid.width, grid.height, grid.radius);
}

bool ExtractTraceNodes(CostValue* map, const TraceGrid& grid, int limit, const std::atomic<bool>& stop,
                       std::vector<PixelPoint>& nodes, CostValue* windowMin)
{
    if (grid.radius <= kDirectRadius)
        windowMin = nullptr;
    else if (!SquareWindowMinimum(map, grid.width, grid.height, grid.radius, stop, windowMin))
        return false;
    // r <= K / 4, so the windows of cell rows two apart never meet: each half runs in parallel
    // with no lock, and each cell row keeps its own list until they are joined in order.
    std::vector<std::vector<PixelPoint>> perRow(static_cast<size_t>(grid.cellsY));
    for (int parity = 0; parity < 2; ++parity) {
        const int count = (grid.cellsY - parity + 1) / 2;
        if (!StoppableParallelFor(count, stop, [&](int i) {
                const int cellRow = 2 * i + parity;
                return ExtractCellRow(map, windowMin, grid, limit, cellRow, stop, perRow[static_cast<size_t>(cellRow)]);
            }))
            return false;
    }
    for (int parity = 0; parity < 2; ++parity)
        for (int cellRow = parity; cellRow < grid.cellsY; cellRow += 2) {
            const auto& found = perRow[static_cast<size_t>(cellRow)];
            nodes.insert(nodes.end(), found.begin(), found.end());
        }
    return true;
}

bool BuildCellLists(const std::vector<PixelPoint>& nodes, const TraceGrid& grid, int spread,
                    const std::atomic<bool>& stop, CellLists& lists)
{
    const size_t cells = static_cast<size_t>(grid.cellsX) * static_cast<size_t>(grid.cellsY);
    lists.start.assign(cells + 1, 0);
    lists.nodes.clear();
    // Counted first, then filled, so each cell's nodes lie together in node order.
    auto forEachCell = [&](PixelPoint p, auto&& visit) {
        const int cx = p.x / grid.cellSize, cy = p.y / grid.cellSize;
        const int x0 = std::max(0, cx - spread), x1 = std::min(grid.cellsX - 1, cx + spread);
        const int y0 = std::max(0, cy - spread), y1 = std::min(grid.cellsY - 1, cy + spread);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) visit(static_cast<size_t>(y) * static_cast<size_t>(grid.cellsX) + x);
    };
    for (const PixelPoint& p : nodes) {
        forEachCell(p, [&](size_t cell) { ++lists.start[cell + 1]; });
        if (StopRequested(stop)) return false;
    }
    for (size_t cell = 0; cell < cells; ++cell) lists.start[cell + 1] += lists.start[cell];
    lists.nodes.resize(lists.start[cells]);
    std::vector<size_t> next(lists.start.begin(), lists.start.end() - 1);
    for (size_t i = 0; i < nodes.size(); ++i) {
        forEachCell(nodes[i], [&](size_t cell) { lists.nodes[next[cell]++] = static_cast<int>(i); });
        if (StopRequested(stop)) return false;
    }
    return true;
}

namespace {

// Some listed node other than a and b lies within r of the line through them, inside the
// closed box they span. 128-bit products: coordinates and r may each approach 2^31.
bool LineFollowed(const std::vector<PixelPoint>& nodes, const int* list, int count, int i, int j, int r)
{
    const PixelPoint a = nodes[static_cast<size_t>(list[i])], b = nodes[static_cast<size_t>(list[j])];
    const int64_t dx = static_cast<int64_t>(b.x) - a.x, dy = static_cast<int64_t>(b.y) - a.y;
    const int minX = std::min(a.x, b.x), maxX = std::max(a.x, b.x);
    const int minY = std::min(a.y, b.y), maxY = std::max(a.y, b.y);
    const __int128 reach = static_cast<__int128>(r) * r * (static_cast<__int128>(dx) * dx + static_cast<__int128>(dy) * dy);
    for (int k = 0; k < count; ++k) {
        if (k == i || k == j) continue;
        const PixelPoint c = nodes[static_cast<size_t>(list[k])];
        if (c.x < minX || c.x > maxX || c.y < minY || c.y > maxY) continue;
        const __int128 cross = static_cast<__int128>(c.x - static_cast<int64_t>(a.x)) * dy -
                               static_cast<__int128>(c.y - static_cast<int64_t>(a.y)) * dx;
        if (cross * cross <= reach) return true;
    }
    return false;
}

struct BridgeContext {
    const CostValue* map;
    const TraceGrid& grid;
    int limit;
    std::vector<PixelPoint> line;  // reused for every pair of one cell row
};

bool Inside(const TraceGrid& grid, int64_t x, int64_t y)
{
    return x >= 0 && y >= 0 && x < grid.width && y < grid.height;
}

// From a sample on the line a -> b, walks sideways down the cost slope; the walk's steps are the
// line's own first r points turned by a quarter turn.
PixelPoint WalkSideways(const BridgeContext& bc, PixelPoint sample)
{
    const TraceGrid& grid = bc.grid;
    for (int turn : {1, -1}) {
        PixelPoint last = sample;
        bool moved = false;
        for (int t = 0; t < grid.radius; ++t) {
            const int64_t x = sample.x - static_cast<int64_t>(turn) * bc.line[static_cast<size_t>(t)].y;
            const int64_t y = sample.y + static_cast<int64_t>(turn) * bc.line[static_cast<size_t>(t)].x;
            if (!Inside(grid, x, y) || bc.map[Index(grid, x, y)] >= bc.map[Index(grid, last.x, last.y)]) break;
            last = {static_cast<int>(x), static_cast<int>(y)};
            moved = true;
        }
        if (moved) return last;
    }
    return sample;
}

void BridgePair(BridgeContext& bc, PixelPoint a, PixelPoint b, std::vector<PixelPoint>& bridges)
{
    const int r = bc.grid.radius;
    DigitalLine(b.x - a.x, b.y - a.y, bc.line);
    const int64_t length = static_cast<int64_t>(bc.line.size());
    const int64_t samples = (length + r) / (2 * static_cast<int64_t>(r));
    for (int64_t s = 1; s <= samples; ++s) {
        const PixelPoint offset = bc.line[static_cast<size_t>(length * s / (samples + 1))];
        const PixelPoint sample{a.x + offset.x, a.y + offset.y};
        if (bc.map[Index(bc.grid, sample.x, sample.y)] > bc.limit) continue;
        bridges.push_back(WalkSideways(bc, sample));
    }
}

bool ConnectCellRow(BridgeContext& bc, const std::vector<PixelPoint>& nodes, const CellLists& lists, int cellRow,
                    const std::atomic<bool>& stop, std::vector<PixelPoint>& bridges)
{
    const TraceGrid& grid = bc.grid;
    const int64_t near = 2 * static_cast<int64_t>(grid.radius);
    for (int cx = 0; cx < grid.cellsX; ++cx) {
        const size_t cell = static_cast<size_t>(cellRow) * static_cast<size_t>(grid.cellsX) + cx;
        const int* list = lists.begin(cell);
        const int count = static_cast<int>(lists.end(cell) - list);
        // Each pair is looked at once: in the own cell of its node with the larger index.
        for (int i = 1; i < count; ++i) {
            const PixelPoint a = nodes[static_cast<size_t>(list[i])];
            if (grid.CellOf(a) != cell) continue;
            for (int j = 0; j < i; ++j) {
                const PixelPoint b = nodes[static_cast<size_t>(list[j])];
                if (std::llabs(static_cast<int64_t>(b.x) - a.x) <= near && std::llabs(static_cast<int64_t>(b.y) - a.y) <= near)
                    continue;
                if (LineFollowed(nodes, list, count, i, j, grid.radius)) continue;
                BridgePair(bc, a, b, bridges);
            }
        }
        // A dense cell can take long: look at the flag after every one.
        if (StopRequested(stop)) return false;
    }
    return true;
}

}  // namespace

bool ConnectTraceNodes(const CostValue* map, const TraceGrid& grid, int limit, const std::vector<PixelPoint>& nodes,
                       const CellLists& lists, const std::atomic<bool>& stop, std::vector<PixelPoint>& bridges)
{
    std::vector<std::vector<PixelPoint>> perRow(static_cast<size_t>(grid.cellsY));
    if (!StoppableParallelFor(grid.cellsY, stop, [&](int cellRow) {
            BridgeContext bc{map, grid, limit, {}};
            return ConnectCellRow(bc, nodes, lists, cellRow, stop, perRow[static_cast<size_t>(cellRow)]);
        }))
        return false;
    for (const auto& found : perRow) bridges.insert(bridges.end(), found.begin(), found.end());
    return true;
}
