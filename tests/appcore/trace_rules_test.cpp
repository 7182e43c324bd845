// The tracer's graph and search, node by node: small plots whose node lists and paths come from
// a plain reading of the rules (tests/appcore/reference_tracer.h) or were worked out by hand.

#include "appcore/tracing/curve_tracer.h"
#include "tests/appcore/reference_tracer.h"
#include "tests/appcore/trace_image.h"

#include <gtest/gtest.h>

#include <random>

namespace {

std::vector<PixelPoint> FromReference(const std::vector<reference::Point>& points)
{
    std::vector<PixelPoint> out;
    for (reference::Point p : points) out.push_back({p.x, p.y});
    return out;
}

// Traces with both tracers and expects the same stages, nodes in the same order, and paths.
void ExpectAsTheReference(const TraceImage& image, const std::vector<PixelPoint>& anchors, int window,
                          TraceDirection direction)
{
    std::atomic<bool> stop{false};
    const TraceResult r = TraceCurvePath(image.Input(anchors, window, direction), stop);
    std::vector<reference::Point> clicked;
    for (PixelPoint p : anchors) clicked.push_back({p.x, p.y});
    const reference::Result expected = reference::Tracer(image.pixels, image.width, image.height, 0xFFFFFF)
                                           .Trace(clicked, window, static_cast<reference::Direction>(direction));
    EXPECT_EQ(r.cellSize, expected.cellSize);
    EXPECT_EQ(r.limit.limit, expected.limit);
    EXPECT_EQ(r.limit.thin, expected.thin);
    EXPECT_EQ(r.nodes, FromReference(expected.nodes));
    EXPECT_EQ(static_cast<int>(r.code), static_cast<int>(expected.code));
    EXPECT_EQ(r.path, FromReference(expected.path));
}

// A random small plot: a few strokes of various colours and widths, some made of level and
// upright runs (which give ties in the search), specks and gaps; anchors along the first stroke.
struct RandomPlot {
    TraceImage image;
    std::vector<PixelPoint> anchors;
    int window;
    TraceDirection direction;
};

RandomPlot MakeRandomPlot(std::mt19937& random)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const int w = pick(40, 110), h = pick(30, 90);
    RandomPlot plot{TraceImage(w, h), {}, pick(1, 14), static_cast<TraceDirection>(pick(0, 4))};
    const uint32_t colors[] = {0x000000, 0xFF0000, 0x0000FF, 0x808080, 0x008000};
    const int strokes = pick(1, 3);
    std::vector<PixelPoint> first;
    for (int s = 0; s < strokes; ++s) {
        const uint32_t color = colors[pick(0, 4)];
        const int width = pick(1, 3);
        const bool square = pick(0, 2) == 0;
        std::vector<PixelPoint> corners;
        for (int i = pick(2, 5), x = pick(2, w / 4); i > 0; --i, x = std::min(w - 4, x + pick(5, w / 2)))
            corners.push_back({x, pick(2, h - 5)});
        std::vector<PixelPoint> path = {corners[0]};
        for (size_t i = 1; i < corners.size(); ++i) {
            if (square) path.push_back({corners[i].x, path.back().y});  // level, then upright
            path.push_back(corners[i]);
        }
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            const PixelPoint a = path[i], b = path[i + 1];
            const int steps = 4 * (std::abs(b.x - a.x) + std::abs(b.y - a.y)) + 1;
            for (int t = 0; t <= steps; ++t) {
                const int x = a.x + (b.x - a.x) * t / steps, y = a.y + (b.y - a.y) * t / steps;
                for (int dy = 0; dy < width; ++dy)
                    for (int dx = 0; dx < width; ++dx)
                        if (x + dx < w && y + dy < h) plot.image.Set(x + dx, y + dy, color);
                if (s == 0) first.push_back({x, y});
            }
        }
    }
    for (int i = pick(0, 20); i > 0; --i) plot.image.Set(pick(0, w - 1), pick(0, h - 1), colors[pick(0, 4)]);
    for (int i = pick(0, 2); i > 0; --i) {
        const int x0 = pick(0, w - 1), y0 = pick(0, h - 1);
        for (int y = y0; y < std::min(h, y0 + pick(2, 6)); ++y)
            for (int x = x0; x < std::min(w, x0 + pick(2, 6)); ++x) plot.image.Set(x, y, 0xFFFFFF);
    }
    const int anchors = pick(2, 4);
    for (int i = 0; i < anchors; ++i)
        plot.anchors.push_back(first[static_cast<size_t>(i) * (first.size() - 1) / (anchors - 1)]);
    return plot;
}

TEST(TraceRules, ABlackRowWorkedByHand)
{
    // 15 x 3, the middle row black, anchors at its ends, window 3: K = 3, r = 1, 5 x 1 cells.
    // Three passes leave 603 inside the row and 519 at its ends (765 above and below), so the
    // limit is min(3 * 519, (519 + 765) >> 1) = 642. The minima lie on every second pixel from
    // the left end (each marks its neighbours' window), and on the right end, which is lower
    // than the 603 beside it. No pair gets a bridge: pairs 2 apart are near, and any longer one
    // has a minimum on its line.
    TraceImage image(15, 3);
    image.Row(1);
    std::atomic<bool> stop{false};
    const TraceResult r = TraceCurvePath(image.Input({{0, 1}, {14, 1}}, 3), stop);
    EXPECT_EQ(r.limit.maxCost, 519);
    EXPECT_EQ(r.limit.limit, 642);
    EXPECT_TRUE(r.limit.thin);
    const std::vector<PixelPoint> minima = {{0, 1}, {2, 1}, {4, 1}, {6, 1}, {8, 1}, {10, 1}, {12, 1}, {14, 1}};
    std::vector<PixelPoint> nodes = {{0, 1}, {14, 1}};
    nodes.insert(nodes.end(), minima.begin(), minima.end());
    EXPECT_EQ(r.nodes, nodes);
    // Each expansion makes the next minimum cheapest (steps of 2 cost their length, longer ones
    // more); at the end the goal anchor ties with the minimum on its pixel at f = 14 and, being
    // inserted first, is taken first.
    EXPECT_EQ(r.code, TraceCode::ThinLine);
    EXPECT_EQ(r.path, minima);
    ExpectAsTheReference(image, {{0, 1}, {14, 1}}, 3, TraceDirection::IncreasingX);
}

TEST(TraceRules, RandomPlotsFollowAPlainReadingOfTheRules)
{
    std::mt19937 random(29);
    for (int i = 0; i < 200; ++i) {
        const RandomPlot plot = MakeRandomPlot(random);
        SCOPED_TRACE(::testing::Message() << "plot " << i << ": " << plot.image.width << "x" << plot.image.height
                                          << " window " << plot.window << " direction "
                                          << static_cast<int>(plot.direction));
        ExpectAsTheReference(plot.image, plot.anchors, plot.window, plot.direction);
        if (HasFailure()) break;
    }
}

}  // namespace
