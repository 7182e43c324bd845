/*
 * Traces a curve through clicked points as a reference for the tests. It scores each pixel by its
 * colour distance to the anchors' average colour, smooths those scores and derives a cost limit
 * from them. It then collects nodes: the anchors, local minima under the limit, and bridge points
 * sampled between distant nodes. Each pair of consecutive anchors is joined by an A* search over
 * nearby nodes. Trace runs these stages in a fixed order on member state, each stage reading what
 * the one before it left.
 */
#pragma once
// A second, plain reading of the curve tracer's rules, written for the tests only: slow, one
// thread, every step spelled out, and sharing no code with the tracer. Its nodes and paths are
// what the tracer must produce.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace reference {

struct Point {
    int x, y;
    bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

// The direction the path should favour: in the search each pixel moved against it adds 100 to the
// step's cost, and None adds nothing.
enum Direction { None = 0, IncreasingX = 1, DecreasingX = 2, IncreasingY = 3, DecreasingY = 4 };
// Stopped is only the default of a fresh Result; Trace itself ends with NoConnection, ThinLine or
// Traced.
enum Code { Stopped = 0, ThinLine = 1, NoConnection = 2, Traced = 3 };

// cellSize is the smoothing count and cell width k, limit is the cost ceiling for minima and
// bridge samples, and thin is true when that ceiling came from the halfway value rather than from
// three times the anchors' highest cost.
struct Result {
    Code code = Stopped;
    int cellSize = 0;
    int limit = 0;
    bool thin = false;
    std::vector<Point> nodes;  // anchors, minima, bridges
    std::vector<Point> path;
};

// Keeps a reference to the pixel vector, so the vector must outlive the Tracer. Every stage
// reassigns the state it uses, so one Tracer can run Trace more than once.
class Tracer {
public:
    // `pixels`: 0x00RRGGBB words, rows top-down; `background` likewise.
    Tracer(const std::vector<uint32_t>& pixels, int width, int height, uint32_t background)
        : pixels_(pixels), w_(width), h_(height), background_(background)
    {
    }

    // `anchors` lie inside the image.
    Result Trace(const std::vector<Point>& clicked, int window, Direction direction)
    {
        Result result;
        // Only consecutive repeats are dropped; equal points that are not neighbours in the click
        // order stay as separate anchors.
        std::vector<Point> anchors;
        for (Point p : clicked)
            if (anchors.empty() || !(anchors.back() == p)) anchors.push_back(p);

        // Curve colour, clamps, contrast, cost.
        int curve[3], contrast = 0;
        const int n = static_cast<int>(anchors.size());
        for (int c = 0; c < 3; ++c) {
            int sum = 0;
            for (Point a : anchors) sum += Channel(Pixel(a.x, a.y), c);
            // Adding n / 2 rounds the mean half up: channel values 10 and 11 give (21 + 1) / 2 =
            // 11. The division needs at least one clicked point.
            curve[c] = (sum + n / 2) / n;
            contrast += std::abs(curve[c] - Channel(background_, c));
        }
        // Capping at contrast makes any pixel at least as far from the curve colour as the
        // background score the same as the background, because the background's own cost is
        // exactly contrast.
        map_.assign(static_cast<size_t>(w_) * h_, 0);
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                int d = 0;
                for (int c = 0; c < 3; ++c) d += std::abs(Channel(Pixel(x, y), c) - curve[c]);
                At(x, y) = std::min(d, contrast);
            }

        // K smoothing passes.
        k_ = window <= 5 ? 3 : (window | 1);
        // The minimum search radius is a quarter of k, at least 1: k = 3 or 7 gives 1, and k = 9
        // gives 2.
        r_ = std::max(1, k_ >> 2);
        result.cellSize = k_;
        for (int pass = 0; pass < k_; ++pass) Smooth();

        // The limit.
        int maxCost = 0;
        for (Point a : anchors) maxCost = std::max(maxCost, At(a.x, a.y));
        // Example: with the anchors' highest cost 20 and contrast 300, half is 160, so the limit
        // is 60 and thin is false. With 100 and 200, half is 150 against 300, so the limit is 150
        // and thin is true.
        const int half = (maxCost + contrast) >> 1;
        limit_ = std::min(3 * maxCost, half);
        result.limit = limit_;
        result.thin = half < 3 * maxCost;

        // Nodes: anchors, minima of the even cell rows, then of the odd ones.
        cellsX_ = (w_ - 1) / k_ + 1;
        cellsY_ = (h_ - 1) / k_ + 1;
        nodes_ = anchors;
        // Even cell rows are scanned before odd ones. Each minimum marks its pixel -1 in the map,
        // so a minimum found near a row boundary suppresses any neighbour within r_ in the row
        // scanned later.
        for (int parity = 0; parity < 2; ++parity)
            for (int cellRow = parity; cellRow < cellsY_; cellRow += 2) FindMinima(cellRow);

        // Bridges over the 7 x 7 lists, then the 5 x 5 lists for the search.
        List(3);
        // Bridges are gathered apart and appended only after every cell is done, so the indices in
        // the 7 x 7 lists still match nodes_ while the cells are scanned. The 5 x 5 lists are then
        // rebuilt with the bridges included.
        std::vector<Point> bridges;
        for (int cellRow = 0; cellRow < cellsY_; ++cellRow)
            for (int cellX = 0; cellX < cellsX_; ++cellX) Bridge(cellRow * cellsX_ + cellX, bridges);
        nodes_.insert(nodes_.end(), bridges.begin(), bridges.end());
        List(2);
        result.nodes = nodes_;

        // The path starts at the first anchor; each segment's search appends the nodes after its
        // start up to and including its goal, so no joint is repeated.
        result.path.push_back(anchors[0]);
        if (n < 2) {
            result.code = NoConnection;
            return result;
        }
        // Anchor s is node s, because nodes_ began as a copy of the anchors.
        for (int s = 0; s + 1 < n; ++s)
            if (!Search(s, s + 1, direction, result.path)) {
                result.code = NoConnection;
                return result;
            }
        result.code = result.thin ? ThinLine : Traced;
        return result;
    }

private:
    // With 0x00RRGGBB words, channel 0 is blue, 1 is green and 2 is red.
    static int Channel(uint32_t p, int c) { return static_cast<int>(p >> (8 * c) & 0xFF); }
    uint32_t Pixel(int x, int y) const { return pixels_[static_cast<size_t>(y) * w_ + x]; }
    int& At(int x, int y) { return map_[static_cast<size_t>(y) * w_ + x]; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
    int CellOf(Point p) const { return p.y / k_ * cellsX_ + p.x / k_; }

    // One pass pulls each pixel towards its strictly higher neighbours only: the pixel weighs 100,
    // each side neighbour 14 and each diagonal one 10. Values never fall, so a pixel with no
    // higher neighbour keeps its value. The pass reads the old map and writes a copy.
    void Smooth()
    {
        std::vector<int> next(map_.size());
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                const int c = At(x, y);
                int weights = 0, sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        if ((dx == 0 && dy == 0) || !Inside(x + dx, y + dy)) continue;
                        const int v = At(x + dx, y + dy);
                        if (v <= c) continue;
                        const int weight = dx == 0 || dy == 0 ? 14 : 10;
                        weights += weight;
                        sum += weight * v;
                    }
                // Example: c = 10 with one higher side neighbour at 24 gives (1000 + 336) / 114 =
                // 11 after integer division.
                next[static_cast<size_t>(y) * w_ + x] = (100 * c + sum) / (100 + weights);
            }
        map_ = next;
    }

    void FindMinima(int cellRow)
    {
        for (int y = k_ * cellRow; y < std::min(h_, k_ * cellRow + k_); ++y) {
            int x = 0;
            while (x < w_) {
                const int c = At(x, y);
                // A pixel counts as a minimum if it is under the limit and no pixel within r_ in
                // either axis is strictly lower; equal neighbours do not stop it.
                bool minimum = c < limit_;
                for (int yy = y - r_; yy <= y + r_ && minimum; ++yy)
                    for (int xx = x - r_; xx <= x + r_ && minimum; ++xx)
                        if (Inside(xx, yy) && At(xx, yy) < c) minimum = false;
                if (minimum) {
                    nodes_.push_back({x, y});
                    At(x, y) = -1;
                    // The pixels skipped lie within r_ of the new -1 mark, so none of them could
                    // pass the test anyway.
                    x += r_;
                } else {
                    ++x;
                }
            }
        }
    }

    // Gives each cell the indices, in ascending order, of every node whose cell lies within spread
    // cells on both axes; spread 3 covers 7 x 7 cells.
    void List(int spread)
    {
        lists_.assign(static_cast<size_t>(cellsX_) * cellsY_, {});
        for (int i = 0; i < static_cast<int>(nodes_.size()); ++i) {
            const int cx = nodes_[i].x / k_, cy = nodes_[i].y / k_;
            for (int y = cy - spread; y <= cy + spread; ++y)
                for (int x = cx - spread; x <= cx + spread; ++x)
                    if (x >= 0 && y >= 0 && x < cellsX_ && y < cellsY_) lists_[y * cellsX_ + x].push_back(i);
        }
    }

    // Offsets from (0, 0) towards (dx, dy), the first step up to and including (dx, dy).
    static std::vector<Point> Line(int dx, int dy)
    {
        // Steps along the longer axis one pixel at a time, moving the other coordinate when the
        // error term passes zero. Example: Line(3, 1) yields (1, 0), (2, 1), (3, 1). It returns
        // |major| offsets and none for (0, 0).
        const bool xMajor = std::abs(dx) >= std::abs(dy);
        const int major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
        int error = 2 * std::abs(minor) - std::abs(major);
        int a = 0, b = 0;
        std::vector<Point> line;
        for (int i = 0; i < std::abs(major); ++i) {
            // On an exact tie the minor coordinate moves only when the major step is positive, so
            // a line and its reverse may round differently.
            if (error > 0 || (error == 0 && major > 0)) {
                b += minor > 0 ? 1 : -1;
                error -= 2 * std::abs(major);
            }
            a += major > 0 ? 1 : -1;
            error += 2 * std::abs(minor);
            line.push_back(xMajor ? Point{a, b} : Point{b, a});
        }
        return line;
    }

    // Pairs each node lying in this cell with every earlier node in the cell's 7 x 7 list. Where
    // no other node already lies near the straight line between the two, it drops bridge points
    // sampled along that line.
    void Bridge(int cell, std::vector<Point>& bridges)
    {
        const std::vector<int>& list = lists_[static_cast<size_t>(cell)];
        for (size_t i = 1; i < list.size(); ++i) {
            const Point a = nodes_[list[i]];
            // Lists overlap, so a node is taken as the first member of a pair only in its own
            // cell; this keeps each pair from being handled in many cells.
            if (CellOf(a) != cell) continue;
            for (size_t j = 0; j < i; ++j) {
                const Point b = nodes_[list[j]];
                const long long dx = b.x - a.x, dy = b.y - a.y;
                // Nodes within 2 r_ of each other on both axes need no bridge.
                if (std::llabs(dx) <= 2 * r_ && std::llabs(dy) <= 2 * r_) continue;
                bool followed = false;
                for (size_t k = 0; k < list.size() && !followed; ++k) {
                    if (k == i || k == j) continue;
                    const Point c = nodes_[list[k]];
                    if (c.x < std::min(a.x, b.x) || c.x > std::max(a.x, b.x) || c.y < std::min(a.y, b.y) ||
                        c.y > std::max(a.y, b.y))
                        continue;
                    // The squared cross product over the squared length is the squared distance of
                    // c from the line through a and b. A node in the pair's bounding box within r_
                    // of that line counts as already following it.
                    const long long cross = (c.x - a.x) * dy - (c.y - a.y) * dx;
                    followed = cross * cross <= static_cast<long long>(r_) * r_ * (dx * dx + dy * dy);
                }
                if (followed) continue;
                const std::vector<Point> line = Line(static_cast<int>(dx), static_cast<int>(dy));
                const int length = static_cast<int>(line.size());
                // About one sample per 2 r_ pixels: a length of 10 with r_ = 1 gives 5 samples, at
                // offsets 10 * s / 6 = 1, 3, 5, 6 and 8.
                const int samples = (length + r_) / (2 * r_);
                for (int s = 1; s <= samples; ++s) {
                    const Point offset = line[static_cast<size_t>(length * s / (samples + 1))];
                    const Point sample{a.x + offset.x, a.y + offset.y};
                    // Samples above the limit are skipped; a sample on an earlier node scores -1
                    // and is always kept.
                    if (At(sample.x, sample.y) > limit_) continue;
                    bridges.push_back(Walk(sample, line));
                }
            }
        }
    }

    // Moves across the bridge line for up to r_ steps while the cost strictly falls, first to one
    // side and then to the other. It returns the last point reached, or the sample itself when
    // neither side goes lower.
    Point Walk(Point sample, const std::vector<Point>& line)
    {
        for (int turn : {1, -1}) {
            Point last = sample;
            for (int t = 0; t < r_; ++t) {
                // Turning the line's offsets a quarter turn gives points at distance t + 1 from
                // the sample, perpendicular to the line; turn picks the side.
                const Point step{sample.x - turn * line[t].y, sample.y + turn * line[t].x};
                if (!Inside(step.x, step.y) || At(step.x, step.y) >= At(last.x, last.y)) break;
                last = step;
            }
            if (!(last == sample)) return last;
        }
        return sample;
    }

    static double Distance(Point a, Point b)
    {
        const double dx = b.x - a.x, dy = b.y - a.y;
        return std::sqrt(dx * dx + dy * dy);
    }

    // A* from node start to node goal, where each node's neighbours are the nodes in the list of
    // the cell it lies in. Open nodes are found by a linear scan for the lowest f. Closed nodes
    // are never reopened.
    bool Search(int start, int goal, Direction direction, std::vector<Point>& path)
    {
        const size_t count = nodes_.size();
        // g_ and f_ keep values from earlier segments, but they are read only for nodes marked
        // open in this search, and those were set first.
        g_.resize(count);
        f_.resize(count);
        parent_.resize(count);
        inOpen_.assign(count, false);  // whatever the last segment left in the open set leaves it
        std::vector<bool> closed(count, false);
        std::vector<long> inserted(count, 0);
        long clock = 0;
        const Point target = nodes_[goal];
        g_[start] = 0;
        parent_[start] = -1;
        f_[start] = Distance(nodes_[start], target);
        inOpen_[start] = true;
        inserted[start] = clock++;
        for (;;) {
            int cur = -1;  // lowest f, the earliest inserted among equals
            for (size_t i = 0; i < count; ++i)
                if (inOpen_[i] && (cur < 0 || f_[i] < f_[cur] || (f_[i] == f_[cur] && inserted[i] < inserted[cur])))
                    cur = static_cast<int>(i);
            if (cur < 0) return false;
            // The goal ends the search only when it is taken from the open set, not when it is
            // first reached.
            if (cur == goal) break;
            inOpen_[cur] = false;
            closed[cur] = true;
            const Point cp = nodes_[cur];
            for (int nb : lists_[static_cast<size_t>(CellOf(cp))]) {
                const Point np = nodes_[nb];
                // Nodes at the current node's own position, such as a bridge that landed on a
                // node, are not neighbours.
                if (nb == cur || closed[nb] || np == cp) continue;
                const double length = Distance(cp, np);
                // Steps longer than k cost more than their length: with k = 3 a step of 6 costs 6
                // * (1 + 0.1 * 4) = 8.4.
                const double edge = length <= k_ ? length : length * (1 + 0.1 * (length / k_) * (length / k_));
                const int dx = np.x - cp.x, dy = np.y - cp.y;
                double penalty = 0;
                if (direction == IncreasingX && dx < 0) penalty = 100.0 * -dx;
                if (direction == DecreasingX && dx > 0) penalty = 100.0 * dx;
                if (direction == IncreasingY && dy < 0) penalty = 100.0 * -dy;
                if (direction == DecreasingY && dy > 0) penalty = 100.0 * dy;
                const double t = g_[cur] + edge + penalty;
                // An equal cost replaces the parent and gives the node a newer insertion time, so
                // among equal f it is picked later.
                if (inOpen_[nb] && t > g_[nb]) continue;
                parent_[nb] = cur;
                g_[nb] = t;
                f_[nb] = t + Distance(np, target);
                inOpen_[nb] = true;
                inserted[nb] = clock++;
            }
        }
        std::vector<Point> back;
        // Walks the parents back from the goal, leaving out the start, and reverses them onto the
        // path.
        for (int node = goal; node != start; node = parent_[node]) back.push_back(nodes_[node]);
        path.insert(path.end(), back.rbegin(), back.rend());
        return true;
    }

    const std::vector<uint32_t>& pixels_;
    int w_, h_;
    uint32_t background_;
    // Holds the smoothed costs, with -1 at each pixel taken as a minimum.
    std::vector<int> map_;
    int k_ = 3, r_ = 1, limit_ = 0, cellsX_ = 0, cellsY_ = 0;
    std::vector<Point> nodes_;
    // Holds node indices for each cell: the 7 x 7 lists while bridging, the 5 x 5 lists during the
    // search.
    std::vector<std::vector<int>> lists_;
    std::vector<double> g_, f_;
    std::vector<int> parent_;
    std::vector<bool> inOpen_;
};

}  // namespace reference
