/*
 * Finds the trace path as a chain of best-first searches over the graph's nodes, one search for
 * each pair of consecutive anchors. Each search uses the straight-line distance to the goal as its
 * estimate. Search keeps per-node state across segments and marks a node closed by stamping it
 * with the segment number, so no state needs resetting between segments. The open set is ordered
 * by f, then by insertion number, then by node, so ties break in a fixed order. Each step costs a
 * TraceEdgeCost value, cached per node pair, plus a direction penalty. Each segment found is read
 * back along the parent links and appended to the path.
 */
#include "appcore/tracing/trace_search.h"

#include "appcore/tracing/trace_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <tuple>
#include <unordered_map>

namespace {

struct SearchNode {
    // g is the cost from this segment's start, f is g plus the straight distance to the segment's
    // goal, and parent is the predecessor on the best route found, -1 at the start.
    double g = 0;
    double f = 0;
    int parent = -1;
    uint64_t order = 0;  // insertion number: among equal f the node inserted first comes first
    bool inOpen = false;
    int closedIn = -1;   // the segment in which the node was closed
};

double Distance(PixelPoint a, PixelPoint b)
{
    // The differences are taken in double, so coordinates far apart cannot overflow int.
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

double DirectionPenalty(TraceDirection direction, int64_t dx, int64_t dy)
{
    switch (direction) {
    // Each pixel of travel against the chosen direction costs 100, so dx = -3 under IncreasingX
    // adds 300; moves along or across the direction add nothing.
    case TraceDirection::IncreasingX: return dx < 0 ? 100.0 * static_cast<double>(-dx) : 0;
    case TraceDirection::DecreasingX: return dx > 0 ? 100.0 * static_cast<double>(dx) : 0;
    case TraceDirection::IncreasingY: return dy < 0 ? 100.0 * static_cast<double>(-dy) : 0;
    case TraceDirection::DecreasingY: return dy > 0 ? 100.0 * static_cast<double>(dy) : 0;
    case TraceDirection::None: break;
    }
    return 0;
}

class Search {
public:
    Search(const std::vector<PixelPoint>& nodes, const TraceGrid& grid, const CellLists& lists, TraceDirection direction)
        : nodes_(nodes), grid_(grid), lists_(lists), direction_(direction), state_(nodes.size())
    {
    }

    // Joins node `start` to node `goal`; false when the open set ran empty or the flag was set.
    bool Segment(int segment, int start, int goal, const std::atomic<bool>& stop)
    {
        // Clears the inOpen flags left by the previous segment, which returned with entries still
        // open.
        for (const auto& entry : open_) state_[static_cast<size_t>(std::get<2>(entry))].inOpen = false;
        open_.clear();
        const PixelPoint target = nodes_[static_cast<size_t>(goal)];
        SearchNode& s = state_[static_cast<size_t>(start)];
        // The start's g and parent are reset because its state may still hold values from an
        // earlier segment.
        s.g = 0;
        s.parent = -1;
        s.f = Distance(nodes_[static_cast<size_t>(start)], target);
        Insert(start);
        while (!stop.load(std::memory_order_relaxed) && !open_.empty()) {
            const int cur = std::get<2>(*open_.begin());
            // Stops when the goal comes to the front of the open set, not when it is first
            // reached, so a cheaper route found meanwhile can still replace it.
            if (cur == goal) return true;
            open_.erase(open_.begin());
            SearchNode& c = state_[static_cast<size_t>(cur)];
            c.inOpen = false;
            c.closedIn = segment;
            const PixelPoint cp = nodes_[static_cast<size_t>(cur)];
            const size_t cell = grid_.CellOf(cp);
            for (const int* it = lists_.begin(cell); it != lists_.end(cell); ++it) {
                const int nb = *it;
                SearchNode& n = state_[static_cast<size_t>(nb)];
                const PixelPoint np = nodes_[static_cast<size_t>(nb)];
                // Skips the node itself, nodes already closed in this segment and any node at the
                // same pixel as the current one.
                if (nb == cur || n.closedIn == segment || np == cp) continue;
                const int64_t dx = static_cast<int64_t>(np.x) - cp.x, dy = static_cast<int64_t>(np.y) - cp.y;
                const double t = c.g + EdgeCost(cur, nb, cp, np) + DirectionPenalty(direction_, dx, dy);
                if (n.inOpen) {
                    // Only a strictly dearer route is dropped; an equal one replaces the parent
                    // and gets a newer insertion number.
                    if (t > n.g) continue;
                    // The old entry is removed by its exact key, which is why f and order are kept
                    // in the node.
                    open_.erase({n.f, n.order, nb});
                }
                n.parent = cur;
                n.g = t;
                n.f = t + Distance(np, target);
                Insert(nb);
            }
        }
        return false;
    }

    // Appends the nodes after `start` up to `goal` along the parents.
    void ReadBack(int start, int goal, std::vector<PixelPoint>& path)
    {
        const size_t first = path.size();
        // Follows parents back from the goal and stops at the start, which is not appended again,
        // or at -1; the size bound limits the walk to as many steps as there are nodes.
        for (int n = goal; n != start && n >= 0 && path.size() - first < nodes_.size(); n = state_[static_cast<size_t>(n)].parent)
            path.push_back(nodes_[static_cast<size_t>(n)]);
        // Reversed so the appended nodes run from the start towards the goal.
        std::reverse(path.begin() + static_cast<std::ptrdiff_t>(first), path.end());
    }

private:
    void Insert(int node)
    {
        SearchNode& n = state_[static_cast<size_t>(node)];
        // Every insertion takes a fresh number, reinsertions included, so among equal f the
        // earlier insertion wins.
        n.order = nextOrder_++;
        n.inOpen = true;
        open_.emplace(n.f, n.order, node);
    }

    // Computed once per pair and kept for every segment of the trace.
    double EdgeCost(int a, int b, PixelPoint pa, PixelPoint pb)
    {
        // The larger index goes in the high 32 bits, so (a, b) and (b, a) share one key; for
        // example, nodes 3 and 7 give 7 << 32 | 3.
        const uint64_t key = a > b ? (static_cast<uint64_t>(a) << 32 | static_cast<uint32_t>(b))
                                   : (static_cast<uint64_t>(b) << 32 | static_cast<uint32_t>(a));
        auto [it, added] = edges_.try_emplace(key, 0.0);
        if (added) it->second = TraceEdgeCost(Distance(pa, pb), grid_.cellSize);
        return it->second;
    }

    const std::vector<PixelPoint>& nodes_;
    const TraceGrid& grid_;
    const CellLists& lists_;
    TraceDirection direction_;
    std::vector<SearchNode> state_;
    std::set<std::tuple<double, uint64_t, int>> open_;
    std::unordered_map<uint64_t, double> edges_;
    uint64_t nextOrder_ = 0;
};

}  // namespace

TraceCode SearchTracePath(const std::vector<PixelPoint>& nodes, int anchorCount, const TraceGrid& grid,
                          const CellLists& lists, TraceDirection direction, const std::atomic<bool>& stop,
                          std::vector<PixelPoint>& path)
{
    // With fewer than two anchors there is no segment to join.
    if (anchorCount < 2) return TraceCode::NoConnection;
    Search search(nodes, grid, lists, direction);
    // Segment s joins anchor s to anchor s + 1, since the anchors are nodes 0 .. anchorCount - 1;
    // one Search object, with its edge cache, serves every segment.
    for (int s = 0; s + 1 < anchorCount; ++s) {
        // A failed segment ends the trace, and path keeps the segments appended before it.
        if (!search.Segment(s, s, s + 1, stop)) return TraceCode::NoConnection;
        search.ReadBack(s, s + 1, path);
    }
    return TraceCode::Traced;
}
