/*
 * Checks the curve tracer's geometry helpers, its cost map and smoothing, and whole traces by
 * TraceCurvePath against small hand-worked values and synthetic images. The images are black rows
 * on white, a vertical line, uniform paper, a crossing three-colour plot and the benchmark plot.
 * Whole traces are judged by their result code, path, limit figures, node list, memory flags and
 * where a raised stop flag ends them. Allocation and stage hooks let a test refuse buffers or
 * raise the stop flag at a chosen stage and pass.
 */
#include "appcore/tracing/cost_map.h"
#include "appcore/tracing/curve_tracer.h"
#include "appcore/tracing/trace_geometry.h"
#include "bench/trace_plot.h"
#include "base/parallel_ranges.h"
#include "tests/appcore/crossing_plot.h"
#include "tests/appcore/trace_image.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <string>

namespace {

// Runs a trace with a stop flag nothing raises, so the result depends on the input and hooks
// alone; tests that stop a trace call TraceCurvePath with their own flag.
TraceResult Trace(const TraceInput& in, const TraceHooks& hooks = {})
{
    std::atomic<bool> stop{false};
    return TraceCurvePath(in, stop, hooks);
}

TEST(TraceGeometry, CellSizeRadiusAndCellCount)
{
    // Window to cell size: every window up to 5, negatives included, gives 3, an even window from
    // 6 up rounds to the next odd number (8 gives 9), an odd one from 7 keeps its value, and
    // INT_MAX maps to itself.
    const std::map<int, int> cellSize = {{-3, 3}, {0, 3}, {1, 3}, {5, 3}, {6, 7}, {7, 7}, {8, 9}, {10, 11}, {50, 51}, {INT_MAX, INT_MAX}};
    for (auto [window, k] : cellSize) EXPECT_EQ(TraceCellSize(window), k) << window;
    // Cells of 3 to 7 give a minimum radius of 1, cells of 9 and 11 give 2, and INT_MAX gives
    // INT_MAX >> 2.
    for (int k : {3, 5, 7}) EXPECT_EQ(TraceMinimumRadius(k), 1) << k;
    for (int k : {9, 11}) EXPECT_EQ(TraceMinimumRadius(k), 2) << k;
    EXPECT_EQ(TraceMinimumRadius(INT_MAX), INT_MAX >> 2);
    // The count is the size divided by the cell rounded up: 60 / 3 = 20, 61 / 3 gives 21, one
    // pixel still makes one cell, and INT_MAX by INT_MAX gives exactly 1.
    EXPECT_EQ(TraceCellCount(60, 3), 20);
    EXPECT_EQ(TraceCellCount(61, 3), 21);
    EXPECT_EQ(TraceCellCount(1, 11), 1);
    EXPECT_EQ(TraceCellCount(INT_MAX, INT_MAX), 1);
}

TEST(TraceGeometry, DigitalLines)
{
    std::vector<PixelPoint> line;
    // The vector is refilled on each call: it holds the steps from the origin to the end, the
    // origin left out and the end kept; for (4, 2) the minor coordinate moves at x = 1 and x = 3.
    DigitalLine(4, 2, line);
    EXPECT_EQ(line, (std::vector<PixelPoint>{{1, 1}, {2, 1}, {3, 2}, {4, 2}}));
    DigitalLine(-4, 2, line);
    EXPECT_EQ(line, (std::vector<PixelPoint>{{-1, 0}, {-2, 1}, {-3, 1}, {-4, 2}}));
    DigitalLine(0, -3, line);
    EXPECT_EQ(line, (std::vector<PixelPoint>{{0, -1}, {0, -2}, {0, -3}}));
    DigitalLine(3, 3, line);  // equal lengths: x is the major axis
    EXPECT_EQ(line, (std::vector<PixelPoint>{{1, 1}, {2, 2}, {3, 3}}));
    // A zero-length line yields no points.
    DigitalLine(0, 0, line);
    EXPECT_TRUE(line.empty());
}

TEST(TraceGeometry, EdgeCost)
{
    // A cost at or below the second argument comes back unchanged, as 2.5 and 3 show, while 5
    // comes back raised to about 6.3889.
    EXPECT_NEAR(TraceEdgeCost(5, 3), 6.3889, 1e-4);
    EXPECT_DOUBLE_EQ(TraceEdgeCost(3, 3), 3);
    EXPECT_DOUBLE_EQ(TraceEdgeCost(2.5, 3), 2.5);
}

TEST(CostMap, OnePassTakesOnlyGreaterNeighbours)
{
    // A 0 ringed by 765: all eight neighbours are greater, weights 4 * 14 + 4 * 10 = 96, so the
    // centre becomes 96 * 765 / (100 + 96) = 73440 / 196 = 374.
    const CostValue map[9] = {765, 765, 765, 765, 0, 765, 765, 765, 765};
    CostValue out[9];
    // Each row is smoothed from the row above and the row below, a null pointer standing for a
    // missing row at the top or bottom edge, with width 3 and ceiling 765.
    for (int y = 0; y < 3; ++y)
        SmoothCostMap(y ? map + 3 * (y - 1) : nullptr, map + 3 * y, y < 2 ? map + 3 * (y + 1) : nullptr, 3, 765, out + 3 * y);
    EXPECT_EQ(out[4], 374);
    // A corner at 765 has no greater neighbour and keeps its value.
    EXPECT_EQ(out[0], 765);

    // Border pixels only weigh the neighbours they have; smaller ones are ignored.
    const CostValue row[3] = {10, 5, 100};
    CostValue smoothed[3];
    EXPECT_TRUE(SmoothCostMap(nullptr, row, nullptr, 3, 765, smoothed));
    EXPECT_EQ(smoothed[0], 10);                              // 5 is smaller
    // Both neighbours exceed 5 and sit at the sides: (100 * 5 + 140 + 1400) / 128 = 2040 / 128 =
    // 15.
    EXPECT_EQ(smoothed[1], (500 + 14 * 10 + 14 * 100) / 128);
    EXPECT_EQ(smoothed[2], 100);
}

TEST(CostMap, CostsAreCappedAtTheContrast)
{
    // Curve red (0x00RRGGBB = 0xC80000), background white: the paper differs by 255 in blue and
    // green and by 55 in red.
    const std::vector<uint32_t> pixels = {0xC80000, 0xFFFFFF, 0x000000, 0xC8FF00, 0x008000, 0x00FFFF};
    // The curve colour is the anchor pixels' colour; curve[2] is red and curve[0] blue, and the
    // contrast sums the three channel differences between curve and paper.
    const CostColors colors = ComputeCostColors(pixels.data(), 6, {{0, 0}}, kWhite);
    EXPECT_EQ(colors.curve[2], 200);
    EXPECT_EQ(colors.contrast, 255 + 255 + 55);
    CostValue cost[6];
    // A pixel's cost sums its absolute channel differences from the curve colour, capped at the
    // contrast: 0x008000 differs by 200 in red and 128 in green, and 0x00FFFF's 710 is cut to 565.
    ComputeColorCost(pixels.data(), 6, colors, cost);
    EXPECT_EQ(cost[0], 0);
    EXPECT_EQ(cost[1], colors.contrast);
    // Every channel counts in full, also one in which the curve matches the paper: black differs
    // from the curve by 200 in red alone, more than the paper's 55.
    EXPECT_EQ(cost[2], 200);
    EXPECT_EQ(cost[3], 255);          // green only
    EXPECT_EQ(cost[4], 200 + 128);    // a dark green stroke costs more than half the paper
    EXPECT_EQ(cost[5], colors.contrast);  // 200 + 255 + 255, capped
    // The mean over the anchors is rounded: (0 + 255 + 1) div 2 = 128.
    const CostColors mean = ComputeCostColors(pixels.data(), 6, {{0, 0}, {1, 0}}, kWhite);
    EXPECT_EQ(mean.curve[0], 128);
}

// 60 x 40 white image with black rows, Increasing X.
struct OutcomeCase {
    const char* name;
    int blackFrom, blackTo;  // rows
    int gapFrom, gapTo;      // columns left white in the black rows (-1: none)
    std::vector<PixelPoint> anchors;
    // The window handed to the trace, from which the cell size follows.
    int window;
    // The result code the case must give.
    TraceCode code;
};

// The black rows are painted first and the gap columns repainted white; a gapFrom of -1 fails the
// loop's own test, so no gap is cut.
TraceImage OutcomeImage(const OutcomeCase& c)
{
    TraceImage image(60, 40);
    image.Rows(c.blackFrom, c.blackTo);
    for (int y = c.blackFrom; y <= c.blackTo; ++y)
        for (int x = c.gapFrom; c.gapFrom >= 0 && x <= c.gapTo; ++x) image.Set(x, y, 0xFFFFFF);
    return image;
}

const std::vector<OutcomeCase>& OutcomeCases()
{
    // One black row traces as thin at windows 5 and 10; a five-row band traces normally; the
    // 16-column gap fails at window 5 and connects at 10; a seven-row band fails at 3 and 5 and
    // traces at 7; equal anchors never connect.
    static const std::vector<OutcomeCase> cases = {
        {"row20_w5", 20, 20, -1, -1, {{5, 20}, {50, 20}}, 5, TraceCode::ThinLine},
        {"row20_w10", 20, 20, -1, -1, {{5, 20}, {50, 20}}, 10, TraceCode::ThinLine},
        {"rows18to22_w5", 18, 22, -1, -1, {{5, 20}, {50, 20}}, 5, TraceCode::Traced},
        {"gap_w5", 20, 20, 25, 40, {{5, 20}, {55, 20}}, 5, TraceCode::NoConnection},
        {"gap_w10", 20, 20, 25, 40, {{5, 20}, {55, 20}}, 10, TraceCode::ThinLine},
        {"rows17to23_w3", 17, 23, -1, -1, {{5, 20}, {50, 20}}, 3, TraceCode::NoConnection},
        {"rows17to23_w5", 17, 23, -1, -1, {{5, 20}, {50, 20}}, 5, TraceCode::NoConnection},
        {"rows17to23_w7", 17, 23, -1, -1, {{5, 20}, {50, 20}}, 7, TraceCode::Traced},
        {"one_pixel", 20, 20, -1, -1, {{5, 20}, {5, 20}}, 5, TraceCode::NoConnection},
    };
    return cases;
}

TEST(CurveTracer, OutcomesOnBlackRows)
{
    for (const OutcomeCase& c : OutcomeCases()) {
        SCOPED_TRACE(c.name);
        // Every case searches without running out of memory, and every path, failed ones too,
        // starts at the first anchor.
        const TraceResult r = Trace(OutcomeImage(c).Input(c.anchors, c.window));
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.searched);
        EXPECT_FALSE(r.outOfMemory);
        ASSERT_FALSE(r.path.empty());
        EXPECT_EQ(r.path.front(), c.anchors.front());
        if (c.code == TraceCode::ThinLine || c.code == TraceCode::Traced) {
            EXPECT_EQ(r.path.back(), c.anchors.back());
            // On a single row the path keeps to row 20 and moves right at each step.
            if (c.blackFrom == 20 && c.blackTo == 20)
                for (size_t i = 1; i < r.path.size(); ++i) {
                    EXPECT_EQ(r.path[i].y, 20) << i;
                    EXPECT_GT(r.path[i].x, r.path[i - 1].x) << i;
                }
        }
    }
}

TEST(CurveTracer, CostStageOfAThinRow)
{
    // Window 5 gives cells of 3 and the black anchors a contrast of 765 against white; 684 lies
    // midway between maxCost 603 and 765, and on this one-pixel row the limit takes that value and
    // the thin flag is set.
    const TraceResult r = Trace(OutcomeImage(OutcomeCases()[0]).Input({{5, 20}, {50, 20}}, 5));
    EXPECT_EQ(r.cellSize, 3);
    EXPECT_EQ(r.colors.curve[0] + r.colors.curve[1] + r.colors.curve[2], 0);
    EXPECT_EQ(r.colors.contrast, 765);
    EXPECT_EQ(r.limit.maxCost, 603);
    EXPECT_EQ(r.limit.half, 684);
    EXPECT_EQ(r.limit.limit, 684);
    EXPECT_TRUE(r.limit.thin);

    // On the five-row band the limit of 57 is three times maxCost 19, and the row is not thin.
    const TraceResult wide = Trace(OutcomeImage(OutcomeCases()[2]).Input({{5, 20}, {50, 20}}, 5));
    EXPECT_EQ(wide.limit.maxCost, 19);
    EXPECT_EQ(wide.limit.limit, 57);
    EXPECT_FALSE(wide.limit.thin);

    // Anchors deep in a stroke of exactly the curve colour: no pixel can be a minimum.
    const TraceResult deep = Trace(OutcomeImage(OutcomeCases()[5]).Input({{5, 20}, {50, 20}}, 5));
    EXPECT_EQ(deep.limit.maxCost, 0);
    EXPECT_EQ(deep.limit.limit, 0);
    EXPECT_FALSE(deep.limit.thin);
    // Only two nodes remain.
    EXPECT_EQ(deep.nodes.size(), 2u);
}

TEST(CurveTracer, AFailedSegmentKeepsTheSegmentsBefore)
{
    // Three anchors; the second gap cannot be bridged at window 5.
    TraceImage image(60, 40);
    // Row 20 is black in columns 0 to 24 and 41 to 59, so the first segment lies on the row and
    // the second must cross a gap of 16 white columns.
    image.Row(20, 0, 24);
    image.Row(20, 41, 59);
    const TraceResult r = Trace(image.Input({{2, 20}, {20, 20}, {55, 20}}, 5));
    EXPECT_EQ(r.code, TraceCode::NoConnection);
    ASSERT_FALSE(r.path.empty());
    // The path keeps the first segment and ends at the middle anchor.
    EXPECT_EQ(r.path.back(), (PixelPoint{20, 20}));
}

TEST(CurveTracer, DirectionPenaltyAvoidsDoublingBack)
{
    // A vertical line traced downwards never goes back up.
    TraceImage image(40, 60);
    // A one-pixel line in column 20, rows 5 to 54.
    for (int y = 5; y < 55; ++y) image.Set(20, y);
    const std::vector<PixelPoint> anchors = {{20, 8}, {20, 50}};
    // A declared downward direction and no direction both give paths whose y rises at every step.
    for (TraceDirection d : {TraceDirection::IncreasingY, TraceDirection::None}) {
        const TraceResult r = Trace(image.Input(anchors, 5, d));
        ASSERT_EQ(r.code, TraceCode::ThinLine);
        for (size_t i = 1; i < r.path.size(); ++i) EXPECT_GT(r.path[i].y, r.path[i - 1].y);
    }
    // Traced against its direction the segment still connects, at a high price.
    const TraceResult up = Trace(image.Input(anchors, 5, TraceDirection::DecreasingY));
    EXPECT_EQ(up.code, TraceCode::ThinLine);
    EXPECT_EQ(up.path.back(), anchors.back());
}

TEST(CurveTracer, BadInputs)
{
    struct Case {
        const char* name;
        int w, h;
        std::vector<PixelPoint> anchors;
        int window;
    };
    // Degenerate sizes, anchors far outside, too few anchors and windows near the int limit; none
    // may stop the trace or put a path point outside the image.
    const std::vector<Case> cases = {
        {"1x1", 1, 1, {{0, 0}, {0, 0}}, 5},
        {"1xN", 1, 30, {{0, 2}, {0, 25}}, 5},
        {"Nx1", 30, 1, {{2, 0}, {25, 0}}, 5},
        {"narrower than K", 2, 30, {{0, 2}, {1, 25}}, 20},
        {"outside", 20, 20, {{-50, -3}, {400, 7}, {19, 100}}, 5},
        {"one anchor", 20, 20, {{3, 3}}, 5},
        {"no anchors", 20, 20, {}, 5},
        {"huge window", 30, 20, {{2, 10}, {25, 10}}, INT_MAX},
        {"huge window, one column", 1, 20, {{0, 1}, {0, 18}}, 1 << 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TraceImage image(c.w, c.h);
        // A cross through the image centre gives each case a dark line to follow.
        for (int x = 0; x < c.w; ++x) image.Set(x, c.h / 2);
        for (int y = 0; y < c.h; ++y) image.Set(c.w / 2, y);
        const TraceResult r = Trace(image.Input(c.anchors, c.window));
        EXPECT_TRUE(r.searched);
        EXPECT_NE(r.code, TraceCode::Stopped);
        for (PixelPoint p : r.path) {
            EXPECT_TRUE(p.x >= 0 && p.x < c.w && p.y >= 0 && p.y < c.h) << p.x << "," << p.y;
        }
        // Fewer than two anchors left after preparation always ends in NoConnection.
        if (r.anchors.size() < 2) {
            EXPECT_EQ(r.code, TraceCode::NoConnection);
        }
    }

    // A size that does not match the pixels, or no image at all, traces nothing.
    TraceInput wrong = TraceImage(5, 5).Input({{0, 0}, {4, 4}}, 5);
    // A height one row larger than the 5 x 5 pixels the input was built from.
    wrong.height = 6;
    EXPECT_EQ(Trace(wrong).code, TraceCode::NoConnection);
    EXPECT_TRUE(Trace(wrong).path.empty());
    wrong.width = wrong.height = 0;
    wrong.pixels = TracePixels();
    EXPECT_EQ(Trace(wrong).code, TraceCode::NoConnection);
}

TEST(CurveTracer, AnchorsOutsideTheImageAreClampedBeforeDuplicatesDrop)
{
    // Each anchor is clamped into 60 x 40 first, so (-5, 3) becomes (0, 3), (70, 50) becomes (59,
    // 39) and (10, -1) becomes (10, 0); repeats that then follow each other collapse to one.
    EXPECT_EQ(PrepareTraceAnchors({{-5, 3}, {0, 3}, {70, 50}, {59, 39}, {59, 39}, {10, -1}}, 60, 40),
              (std::vector<PixelPoint>{{0, 3}, {59, 39}, {10, 0}}));
    // A zero-width image leaves no anchors.
    EXPECT_TRUE(PrepareTraceAnchors({{1, 1}}, 0, 5).empty());

    // Anchors left right of a cropped image still trace along the row.
    TraceImage image(60, 40);
    image.Row(39);
    // (5, 45) clamps to (5, 39) and (80, 39) to (59, 39), both on the black bottom row.
    const TraceResult r = Trace(image.Input({{5, 45}, {80, 39}}, 5));
    EXPECT_EQ(r.anchors, (std::vector<PixelPoint>{{5, 39}, {59, 39}}));
    EXPECT_EQ(r.code, TraceCode::ThinLine);
    EXPECT_EQ(r.path.back(), (PixelPoint{59, 39}));
}

TEST(CurveTracer, UniformImagesAndCurveColourEqualToBackground)
{
    for (uint32_t paper : {0xFFFFFFu, 0x000000u, 0x808080u}) {
        TraceImage image(40, 30, paper);
        TraceInput in = image.Input({{3, 3}, {35, 25}}, 5);
        // The background is set to the paper's own red, green and blue, taken from the 0x00RRGGBB
        // value, so curve and paper match.
        in.background = MakeColorref((paper >> 16) & 0xFF, (paper >> 8) & 0xFF, paper & 0xFF);
        const TraceResult r = Trace(in);
        EXPECT_EQ(r.colors.contrast, 0);
        EXPECT_EQ(r.limit.limit, 0);
        // Every cost is 0, nothing is a minimum: the anchors are too far apart to meet.
        EXPECT_EQ(r.code, TraceCode::NoConnection);
    }
}

TEST(CurveTracer, OutOfMemoryIsReported)
{
    TraceImage image(60, 40);
    image.Row(20);
    TraceHooks hooks;
    // Refusing every allocation stops the trace before any search.
    hooks.allowAllocation = [](size_t) { return false; };
    const TraceResult r = Trace(image.Input({{5, 20}, {50, 20}}, 5), hooks);
    EXPECT_TRUE(r.outOfMemory);
    EXPECT_EQ(r.code, TraceCode::Stopped);
    EXPECT_FALSE(r.searched);
    EXPECT_TRUE(r.path.empty());
}

// Every large buffer is asked for first: the cost maps, the smoother's flags and, for a window
// past the pixel-by-pixel radius, the minima's scratch. Refusing any of them ends the trace as
// out of memory.
TEST(CurveTracer, EveryLargeBufferCanRunOutOfMemory)
{
    TraceImage image(300, 200);
    image.Row(100);
    const TraceInput in = image.Input({{5, 100}, {290, 100}}, 21);
    std::vector<size_t> asked;
    TraceHooks record;
    record.allowAllocation = [&asked](size_t bytes) {
        asked.push_back(bytes);
        return true;
    };
    ASSERT_FALSE(Trace(in, record).outOfMemory);
    // Recording every request without refusing any shows exactly three.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], 300u * 200u * sizeof(CostValue));
    // 300 pixels make 5 stretches of 64 per row, since 256 < 300 <= 320, times 200 rows.
    EXPECT_EQ(asked[1], 4u * 5u * 200u) << "four flags for each 64-pixel stretch";
    EXPECT_GE(asked[2], 2u * (200u + 2u * 5u) * 64u * sizeof(CostValue)) << "a column strip's pair";
    for (size_t refused = 0; refused < asked.size(); ++refused) {
        size_t count = 0;
        TraceHooks hooks;
        // count++ != refused turns down only the request whose number, counted from 0, equals
        // refused.
        hooks.allowAllocation = [&](size_t) { return count++ != refused; };
        const TraceResult r = Trace(in, hooks);
        EXPECT_TRUE(r.outOfMemory) << refused;
        EXPECT_EQ(r.code, TraceCode::Stopped) << refused;
        EXPECT_TRUE(r.path.empty()) << refused;
    }
}

TEST(CurveTracer, StopsAtEveryStage)
{
    struct Case {
        TraceStage stage;
        int pass;
        bool thin;  // a one-pixel row (thin) or rows 18 to 22 (not thin)
        TraceCode code;
        bool searched;
    };
    // Stopping in the cost map or smoothing always ends as Stopped; at later stages the thin row
    // already gives ThinLine while the band gives Stopped; stopping at the search gives
    // NoConnection with a path of only the first anchor.
    const std::vector<Case> cases = {
        {TraceStage::CostMap, 0, true, TraceCode::Stopped, false},
        {TraceStage::Smoothing, 0, true, TraceCode::Stopped, false},
        {TraceStage::Smoothing, 2, true, TraceCode::Stopped, false},
        {TraceStage::Minima, 0, true, TraceCode::ThinLine, false},
        {TraceStage::Minima, 0, false, TraceCode::Stopped, false},
        {TraceStage::CellLists, 0, true, TraceCode::ThinLine, false},
        {TraceStage::Bridges, 0, true, TraceCode::ThinLine, false},
        {TraceStage::Bridges, 0, false, TraceCode::Stopped, false},
        {TraceStage::SecondCellLists, 0, true, TraceCode::ThinLine, false},
        {TraceStage::SecondCellLists, 0, false, TraceCode::Stopped, false},
        {TraceStage::Search, 0, true, TraceCode::NoConnection, true},
        {TraceStage::Search, 0, false, TraceCode::NoConnection, true},
    };
    for (const Case& c : cases) {
        // Labels each case as stage * 100 + pass, plus 1000 for the thin row.
        SCOPED_TRACE(static_cast<int>(c.stage) * 100 + c.pass + (c.thin ? 1000 : 0));
        TraceImage image(60, 40);
        if (c.thin)
            image.Row(20);
        else
            image.Rows(18, 22);
        std::atomic<bool> stop{false};
        TraceHooks hooks;
        hooks.onStage = [&](TraceStage stage, int pass) {
            // Raises the flag when the hook reports the case's stage and pass.
            if (stage == c.stage && pass == c.pass) stop = true;
        };
        const TraceResult r = TraceCurvePath(image.Input({{5, 20}, {50, 20}}, 5), stop, hooks);
        EXPECT_TRUE(stop);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.searched, c.searched);
        if (c.searched) {
            EXPECT_EQ(r.path, (std::vector<PixelPoint>{{5, 20}}));
        }
    }
}

TEST(CurveTracer, AHugeWindowStaysStoppableAfterEveryPass)
{
    TraceImage image(60, 40);
    image.Row(20);
    std::atomic<bool> stop{false};
    int passes = 0;
    TraceHooks hooks;
    hooks.onStage = [&](TraceStage stage, int pass) {
        if (stage != TraceStage::Smoothing) return;
        // Keeps the latest smoothing pass number plus one, so it counts the passes reported.
        passes = pass + 1;
        if (pass == 4) stop = true;
    };
    // With a window of INT_MAX - 1 the stop raised at pass 4 is seen after exactly five passes.
    const TraceResult r = TraceCurvePath(image.Input({{5, 20}, {50, 20}}, INT_MAX - 1), stop, hooks);
    EXPECT_EQ(r.code, TraceCode::Stopped);
    EXPECT_EQ(passes, 5);
}

TEST(CurveTracer, EachCurveOfAThreeColourPlotStaysOnItsColour)
{
    // Red and blue curves and a dark green line, 2 px wide, crossing each other and a grey grid.
    // Each is traced between anchors at its two ends.
    const CrossingPlot plot = MakeCrossingPlot(2);
    // Windows 3, 4 and 5 for each curve; at least 95 % of the path must lie within 2 px of the
    // curve's own stroke, though other colours and the grid cross it.
    for (int window = 3; window <= 5; ++window)
        for (const CrossingCurve& curve : plot.curves) {
            SCOPED_TRACE(::testing::Message() << "window " << window << ", curve " << std::hex << curve.color);
            const TraceResult r = Trace(plot.image.Input(curve.anchors, window));
            ASSERT_NE(r.code, TraceCode::NoConnection);
            EXPECT_EQ(r.path.back(), curve.anchors.back());
            EXPECT_GE(plot.ShareOnStroke(curve, r.path), 0.95);
        }
}

// Everything that could depend on the number of threads.
void ExpectSameOnOneAndEightThreads(const TraceInput& in)
{
    // Each ThreadLimit object lives only inside its braces.
    TraceResult one, eight;
    {
        ThreadLimit limit(1);
        one = Trace(in);
    }
    {
        ThreadLimit limit(8);
        eight = Trace(in);
    }
    // Code, nodes and path must not depend on the number of threads.
    EXPECT_EQ(one.code, eight.code);
    EXPECT_EQ(one.nodes, eight.nodes);
    EXPECT_EQ(one.path, eight.path);
}

TEST(CurveTracer, SameResultOnOneAndEightThreads)
{
    for (const OutcomeCase& c : OutcomeCases()) {
        SCOPED_TRACE(c.name);
        ExpectSameOnOneAndEightThreads(OutcomeImage(c).Input(c.anchors, c.window));
    }
}

TEST(CurveTracer, SameResultOnOneAndEightThreadsForTheBenchmarkPlot)
{
    // The benchmark input must match on one and eight threads, connect and end at its last anchor.
    const TraceInput plot = TracePlotInput();
    ExpectSameOnOneAndEightThreads(plot);
    const TraceResult r = Trace(plot);
    EXPECT_NE(r.code, TraceCode::NoConnection);
    EXPECT_EQ(r.path.back(), plot.anchors.back());
}

}  // namespace
