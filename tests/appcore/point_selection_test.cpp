/*
 * Tests the selection helpers for a click, a drag and a nudge. NearestPointIndex and
 * SelectNearestPoint handle a click, SelectInRectangle a drag, and CanMoveSelection and
 * MoveSelection move the selection by a pixel step. The same calls take either a DataSets, whose
 * selection is kept in the sets, or a vector of TracePoint, where each anchor holds its own
 * selected field, and the status texts name data or trace points to match. Cases at INT_MIN and
 * INT_MAX check that pixel differences are taken wider than int. SetWith builds a normalised
 * current set, and SelectedIndexes reads its selection back as indexes.
 */
#include "appcore/data/point_selection.h"
#include "appcore/data/view_data.h"
#include "appcore/geometry/view_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace {

DataSets SetWith(const std::vector<DataPoint>& points)
{
    DataSets sets;
    sets.EditCurrent().points = points;
    sets.Normalize();
    return sets;
}

std::vector<int> SelectedIndexes(const DataSets& sets)
{
    std::vector<int> out;
    for (int i = 0; i < sets.Current().Count(); ++i)
        if (sets.IsSelected(i))
            out.push_back(i);
    return out;
}

// A hit must lie strictly inside a square of the given radius around the probe. Among hits the
// least squared distance wins, and a tie keeps the earlier point.
TEST(SelectNearestPointTest, StrictBoxLeastDistanceFirstOnTies)
{
    const std::vector<DataPoint> points = {{10, 10, 0, 0}, {14, 10, 0, 0}, {6, 10, 0, 0}, {11, 12, 0, 0}};
    struct Case {
        PixelPoint probe;
        int radius;
        int expected;
    } cases[] = {
        {{10, 10}, 5, 0},   // exact hit
        {{12, 10}, 5, 0},   // 0 and 1 both at distance 2: the first in list order
        {{11, 11}, 5, 3},   // 0 at squared 2, 3 at squared 1
        {{15, 10}, 1, -1},  // |15-14| = 1 is not < 1: the box is strict
        {{15, 10}, 2, 1},
        {{10, 5}, 5, -1},   // |dy| = 5 = radius for the nearest ones
        {{10, 14}, 5, 3},   // 0 at squared 16, 3 at squared 5
    };
    for (const Case& c : cases)
        EXPECT_EQ(NearestPointIndex(points, c.probe, c.radius), c.expected) << c.probe.x << "," << c.probe.y;
    // An empty list finds nothing and returns -1.
    EXPECT_EQ(NearestPointIndex(std::vector<DataPoint>{}, {0, 0}, 5), -1);
}

TEST(SelectNearestPointTest, FarPixelsNeverOverflow)
{
    // Differences of these pixels do not fit an int; a 32-bit difference would wrap into the box.
    const std::vector<DataPoint> points = {{INT_MIN, INT_MIN, 0, 0}, {INT_MAX, INT_MAX, 0, 0}};
    EXPECT_EQ(NearestPointIndex(points, {INT_MAX, INT_MAX}, 5), 1);
    EXPECT_EQ(NearestPointIndex(points, {INT_MIN + 2, INT_MIN}, 5), 0);
    // With radius INT_MAX both points miss. The point at INT_MAX is exactly INT_MAX away, on the
    // strict edge, and the point at INT_MIN is 2^31 away.
    EXPECT_EQ(NearestPointIndex(points, {0, 0}, INT_MAX), -1);
    // The true distance is INT_MAX minus INT_MIN, 2^32 - 1, far beyond a radius of 5.
    EXPECT_EQ(NearestPointIndex(std::vector<DataPoint>{{INT_MIN, 0, 0, 0}}, {INT_MAX, 0}, 5), -1);
}

// With Ctrl (true) the hit is added to the selection; without it, the hit replaces the selection.
// The return value is the hit's index, or -1 on a miss.
TEST(SelectNearestPointTest, CtrlKeepsTheSelectionElseItIsReplaced)
{
    DataSets sets = SetWith({{0, 0, 0, 0}, {20, 0, 0, 0}, {40, 0, 0, 0}});
    sets.Select(0);
    EXPECT_EQ(SelectNearestPoint(sets, {21, 1}, 5, true), 1);
    EXPECT_EQ(SelectedIndexes(sets), (std::vector<int>{0, 1}));
    EXPECT_EQ(SelectNearestPoint(sets, {39, 0}, 5, false), 2);
    EXPECT_EQ(SelectedIndexes(sets), (std::vector<int>{2}));
    // A miss changes nothing, Ctrl or not.
    EXPECT_EQ(SelectNearestPoint(sets, {100, 100}, 5, false), -1);
    EXPECT_EQ(SelectedIndexes(sets), (std::vector<int>{2}));

    // Trace anchors carry their selection in their own field, so the same rules are checked on
    // them directly.
    std::vector<TracePoint> anchors(3);
    anchors[0].px = 5;
    anchors[1].px = 50;
    anchors[2].px = 100;
    anchors[0].selected = 1;
    EXPECT_EQ(SelectNearestPoint(anchors, {52, 0}, 5, false), 1);
    EXPECT_EQ(anchors[0].selected, 0);
    EXPECT_EQ(anchors[1].selected, 1);
    EXPECT_EQ(SelectNearestPoint(anchors, {99, 0}, 5, true), 2);
    EXPECT_EQ(anchors[1].selected, 1);
}

// The drag rectangle includes its edges. Its corners are normalised in place through the arguments
// passed by reference. The status counts only the points inside the rectangle, not those kept by
// Ctrl.
TEST(SelectInRectangleTest, InclusiveNormalisedCountsAndTexts)
{
    const std::vector<DataPoint> points = {{10, 10, 0, 0}, {20, 20, 0, 0}, {30, 30, 0, 0}, {21, 31, 0, 0}};
    struct Case {
        PixelPoint start, end;
        bool keep;
        std::vector<int> preselected;
        std::wstring status;
        std::vector<int> selected;
    } cases[] = {
        {{10, 10}, {20, 20}, false, {}, L"2 data points selected", {0, 1}},           // edges count
        {{20, 20}, {10, 10}, false, {}, L"2 data points selected", {0, 1}},           // reversed drag
        {{30, 10}, {10, 30}, false, {3}, L"3 data points selected", {0, 1, 2}},       // mixed corners
        {{20, 20}, {20, 20}, false, {0}, L"Single data point selected", {1}},         // one pixel
        {{11, 11}, {19, 19}, false, {0}, L"No data points selected", {}},             // clears
        {{11, 11}, {19, 19}, true, {0}, L"No data points selected", {0}},             // Ctrl keeps
        {{19, 19}, {31, 31}, true, {0}, L"3 data points selected", {0, 1, 2, 3}},     // counts the box only
    };
    for (const Case& c : cases) {
        DataSets sets = SetWith(points);
        for (int i : c.preselected)
            sets.Select(i);
        PixelPoint start = c.start, end = c.end;
        EXPECT_EQ(SelectInRectangle(sets, start, end, c.keep), c.status);
        EXPECT_EQ(SelectedIndexes(sets), c.selected);
        EXPECT_LE(start.x, end.x);
        EXPECT_LE(start.y, end.y);
        // After the call, start holds the lesser corner and end the greater, whichever way the
        // drag went.
        EXPECT_EQ(std::min(c.start.x, c.end.x), start.x);
        EXPECT_EQ(std::max(c.start.y, c.end.y), end.y);
    }
}

// A drag from (INT_MAX, INT_MAX) to (INT_MIN, INT_MIN) spans the whole int range and takes both
// anchors.
TEST(SelectInRectangleTest, TraceAnchorsSayTraceAndExtremePixelsWork)
{
    std::vector<TracePoint> anchors(2);
    anchors[0].px = INT_MIN;
    anchors[0].py = INT_MIN;
    anchors[1].px = INT_MAX;
    anchors[1].py = INT_MAX;
    PixelPoint start{INT_MAX, INT_MAX}, end{INT_MIN, INT_MIN};
    EXPECT_EQ(SelectInRectangle(anchors, start, end, false), L"2 trace points selected");
    start = {0, 0};
    end = {INT_MAX, INT_MAX};
    // Only the anchor at INT_MAX lies in this box, and without Ctrl the anchor at INT_MIN loses
    // its selection.
    EXPECT_EQ(SelectInRectangle(anchors, start, end, false), L"Single trace point selected");
    EXPECT_EQ(anchors[0].selected, 0);
    start = {1, 1};
    end = {2, 2};
    // With Ctrl an empty drag reports no points yet keeps the anchor selected before.
    EXPECT_EQ(SelectInRectangle(anchors, start, end, true), L"No trace points selected");
    EXPECT_EQ(anchors[1].selected, 1);
}

// CanMoveSelection looks only at the list the mode edits: data points in ManualPick and trace
// anchors in TraceCurve.
TEST(MoveSelectionTest, CanMoveFollowsTheListOfTheMode)
{
    DataSets sets = SetWith({{1, 1, 0, 0}});
    std::vector<TracePoint> anchors(1);
    EXPECT_FALSE(CanMoveSelection(ManualPick, sets, anchors));
    anchors[0].selected = 1;
    EXPECT_FALSE(CanMoveSelection(ManualPick, sets, anchors));
    EXPECT_TRUE(CanMoveSelection(TraceCurve, sets, anchors));
    sets.Select(0);
    anchors[0].selected = 0;
    EXPECT_TRUE(CanMoveSelection(ManualPick, sets, anchors));
    EXPECT_FALSE(CanMoveSelection(TraceCurve, sets, anchors));
}

// A1 = A4 = 1 gives a transformation for PixelToGraph. Point (5, 5) nudged by (1, -1) becomes (6,
// 4), and with the last argument true its graph values are recomputed from that pixel.
TEST(MoveSelectionTest, MovesSelectedPointsAndRecomputesValues)
{
    AxisTransformation t;
    t.A1 = 1;
    t.A4 = 1;
    DataSets sets = SetWith({{1, 1, 0, 0}, {5, 5, 0, 0}, {9, 9, 0, 0}});
    sets.Select(1);
    MoveSelectionResult r = MoveSelection(sets, 1, -1, t, true);
    EXPECT_EQ(r.outcome, MoveSelectionOutcome::Moved);
    EXPECT_EQ(r.status, L"Point adjusted");
    double X = 0, Y = 0;
    PixelToGraph(t, true, PixelPoint{6, 4}, X, Y);
    EXPECT_EQ(sets.Current().points[1], DataPoint(6, 4, X, Y));
    EXPECT_EQ(sets.Current().points[0], DataPoint(1, 1, 0, 0));
    EXPECT_TRUE(sets.IsSelected(1));  // the selection stays for the next nudge

    // With point 2 also selected, both move, so the status is plural and the count is 2. Point (9,
    // 9) nudged by (0, 1) becomes (9, 10).
    sets.Select(2);
    r = MoveSelection(sets, 0, 1, t, false);
    EXPECT_EQ(r.status, L"Points adjusted");
    EXPECT_EQ(r.moved, 2);
    EXPECT_EQ(sets.Current().points[2], DataPoint(9, 10, 0, 0));  // no axes: values 0
}

TEST(MoveSelectionTest, NothingSelectedEmptySetAndIntLimits)
{
    AxisTransformation t;
    DataSets empty;
    // An empty set gives EmptySet and an empty status, before any selection is looked at.
    EXPECT_EQ(MoveSelection(empty, 1, 0, t, false).outcome, MoveSelectionOutcome::EmptySet);
    EXPECT_TRUE(MoveSelection(empty, 1, 0, t, false).status.empty());

    DataSets sets = SetWith({{INT_MAX, INT_MIN, 0, 0}});
    MoveSelectionResult r = MoveSelection(sets, 1, 0, t, false);
    EXPECT_EQ(r.outcome, MoveSelectionOutcome::NothingSelected);
    EXPECT_EQ(r.status, L"No data points selected");

    sets.Select(0);
    // A nudge of (1, -1) from (INT_MAX, INT_MIN) is still reported as Moved, but the pixel stays
    // at the int limits instead of wrapping.
    r = MoveSelection(sets, 1, -1, t, false);
    EXPECT_EQ(r.outcome, MoveSelectionOutcome::Moved);
    EXPECT_EQ(sets.Current().points[0].px, INT_MAX);
    EXPECT_EQ(sets.Current().points[0].py, INT_MIN);
}

}  // namespace
