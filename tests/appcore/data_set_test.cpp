/*
 * Tests for DataSet, one list of points held by pixel and value, and for DataSets, a model of
 * several sets with a current one, selection flags for the current set's points and a revision
 * number. A single set's tests cover adding, removing, transforming and shifting points, then the
 * point orderings and sorting with NaN values. The model's tests cover naming new sets, selection,
 * whole-model equality, and revisions. Every test builds its own objects, so nothing carries from
 * one test to the next.
 */
#include "appcore/data/data_set.h"
#include "appcore/data/data_sets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <limits>

namespace {

// A quiet NaN, which the orderings must place after every number whether they sort ascending or
// descending.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(DataSetTest, NamedAfterItsNumber)
{
    // The name comes from the number given to the constructor, zero included.
    EXPECT_EQ(DataSet(12).name, L"data set 12");
    EXPECT_EQ(DataSet(0).name, L"data set 0");
}

TEST(DataSetTest, AddPointFindsTheOccupiedPixelAndKeepsItsValue)
{
    DataSet set(1);
    // AddPoint returns the index of the point at that pixel: new pixels are appended, while the
    // occupied pixel (5, 6) gives back index 0 without adding a point or overwriting its values.
    EXPECT_EQ(set.AddPoint(5, 6, 1.0, 2.0), 0);
    EXPECT_EQ(set.AddPoint(6, 6, 1.0, 2.0), 1);  // neighbour with the same value is kept
    EXPECT_EQ(set.AddPoint(5, 6, 9.0, 9.0), 0);
    ASSERT_EQ(set.Count(), 2);
    EXPECT_EQ(set.points[0], DataPoint(5, 6, 1.0, 2.0));
}

TEST(DataSetTest, RemoveAtIgnoresIndexesOutsideAndAddWorksAfterEmptying)
{
    DataSet set(1);
    set.AddPoint(1, 1, 0, 0);
    // Both -1 and 1 (equal to Count) lie outside [0, Count), so neither removes anything.
    set.RemoveAt(-1);
    set.RemoveAt(1);
    EXPECT_EQ(set.Count(), 1);
    set.RemoveAt(0);
    EXPECT_EQ(set.Count(), 0);
    EXPECT_EQ(set.AddPoint(2, 2, 0, 0), 0);

    set.AddPoint(3, 3, 0, 0);
    set.AddPoint(4, 4, 0, 0);
    // Of the points at pixels 2, 3 and 4, removing index 1 shifts the later point down, so pixel 4
    // ends at index 1 and the order is kept.
    set.RemoveAt(1);
    ASSERT_EQ(set.Count(), 2);
    EXPECT_EQ(set.points[1].px, 4);
}

TEST(DataSetTest, ApplyTransformationLinearAndLogarithmic)
{
    DataSet empty(1);
    // On an empty set the transformation has nothing to visit and must leave the set empty.
    empty.ApplyTransformation(AxisTransformation{1, 1, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(empty.Count(), 0);

    DataSet set(1);
    set.AddPoint(10, 20, 0, 0);
    set.AddPoint(-3, 7, 0, 0);
    const double A[4] = {2, 0, 0.5, 0};
    const double B[2] = {1, 0};
    // With A = {A1, A2, A3, A4}, dx = A1*px + A3*py + B1, so the second point gives -6 + 3.5 + 1 =
    // -1.5.
    set.ApplyTransformation(false, true, A, B);  // logY with A2 = A4 = B2 = 0 gives exactly 1
    EXPECT_DOUBLE_EQ(set.points[0].dx, 2 * 10 + 0.5 * 20 + 1);
    EXPECT_EQ(set.points[0].dy, 1.0);
    EXPECT_DOUBLE_EQ(set.points[1].dx, -6 + 3.5 + 1);
    EXPECT_EQ(set.points[1].dy, 1.0);

    // With logX the same linear sum is exponentiated: 31 for the first point gives exp(31).
    // Without logY, dy is the plain sum, here 0.
    set.ApplyTransformation(true, false, A, B);
    EXPECT_DOUBLE_EQ(set.points[0].dx, std::exp(31.0));
    EXPECT_EQ(set.points[0].dy, 0.0);
}

TEST(DataSetTest, ShiftPointsMovesPixelsOnly)
{
    DataSet set(1);
    set.AddPoint(10, 20, 1.5, 2.5);
    // The shift is subtracted from the pixels: (10, 20) less (3, -4) gives (7, 24), and the values
    // stay as they were.
    set.ShiftPoints(3, -4);
    EXPECT_EQ(set.points[0], DataPoint(7, 24, 1.5, 2.5));
}

TEST(DataSetOrderingTest, TableWithNaNLast)
{
    struct Case {
        PointOrdering ordering;
        double a, b;
        int expected;
    };
    // Each row expects the sign of comparing a with b. NaN comes last in both directions, so
    // descending is not ascending negated: NaN against 1 gives 1 under both. Infinities still
    // precede NaN, and 0.0 equals -0.0.
    const Case cases[] = {
        {CompareXAscending, 1, 2, -1},   {CompareXAscending, 2, 1, 1},       {CompareXAscending, 1, 1, 0},
        {CompareXAscending, kNaN, 1, 1}, {CompareXAscending, 1, kNaN, -1},   {CompareXAscending, kNaN, kNaN, 0},
        {CompareXDescending, 1, 2, 1},   {CompareXDescending, 2, 1, -1},     {CompareXDescending, 1, 1, 0},
        {CompareXDescending, kNaN, 1, 1}, {CompareXDescending, 1, kNaN, -1}, {CompareXDescending, kNaN, kNaN, 0},
        {CompareYAscending, -INFINITY, kNaN, -1}, {CompareYDescending, INFINITY, kNaN, -1},
        {CompareYAscending, 0.0, -0.0, 0},
    };
    for (const Case& c : cases) {
        // The value under test goes into dx for the X orderings and into dy for the Y ones, with
        // the other coordinate zero, so only the compared field differs.
        const bool onY = c.ordering == CompareYAscending || c.ordering == CompareYDescending;
        const DataPoint a(0, 0, onY ? 0 : c.a, onY ? c.a : 0);
        const DataPoint b(0, 0, onY ? 0 : c.b, onY ? c.b : 0);
        EXPECT_EQ(c.ordering(a, b), c.expected) << c.a << " vs " << c.b;
    }
}

TEST(DataSetOrderingTest, SortWithNaNsEndsWithThem)
{
    for (PointOrdering ordering : {CompareYAscending, CompareYDescending}) {
        DataSet set(1);
        // Twenty values, six NaN and fourteen numbers, each at its own pixel x so AddPoint never
        // merges two of them.
        const double ys[] = {3, kNaN, 1, kNaN, 2, 5, kNaN, 4, 0, kNaN, 7, 6, kNaN, 9, 8, 10, 11, kNaN, 12, 13};
        int x = 0;
        for (double y : ys) set.AddPoint(x++, 0, 0, y);
        SortPoints(set, ordering);
        const int numbers = 14;
        for (int i = 0; i < set.Count(); ++i) EXPECT_EQ(std::isnan(set.points[i].dy), i >= numbers) << i;
        // Adjacent numbers must compare at most 0 under the same ordering, which shows they are
        // sorted.
        for (int i = 1; i < numbers; ++i) EXPECT_LE(ordering(set.points[i - 1], set.points[i]), 0) << i;
    }
}

TEST(DataSetsTest, StartsWithOneEmptySetAndNamesNewSetsAfterTheFirstFreeNumber)
{
    DataSets model;
    ASSERT_EQ(model.SetCount(), 1);
    EXPECT_EQ(model.Current().name, L"data set 1");
    EXPECT_EQ(model.NameCounter(), 2);
    EXPECT_TRUE(model.SelectionFlags().empty());

    // Renaming set 0 to "Data Set 2" takes the number 2 in any letter case, so the new set skips
    // to 3. AddSet returns the new set's index and makes it current.
    model.EditSets()[0].name = L"Data Set 2";  // taken whatever the case
    EXPECT_EQ(model.AddSet(), 1);
    EXPECT_EQ(model.Current().name, L"data set 3");
    EXPECT_EQ(model.NameCounter(), 3);
    model.AddSet();
    EXPECT_EQ(model.Current().name, L"data set 4");
}

TEST(DataSetsTest, AddPointSelectsOnlyThatPointAndSelectionFollowsTheCurrentSet)
{
    DataSets model;
    model.AddPoint(1, 1, 0, 0);
    model.AddPoint(2, 2, 0, 0);
    model.Select(0);
    // The occupied pixel (1, 1) returns index 0, and the earlier selection of point 0 is replaced
    // by this one alone.
    EXPECT_EQ(model.AddPoint(1, 1, 5, 5), 0);  // existing point found and made the only selection
    EXPECT_TRUE(model.IsSelected(0));
    EXPECT_FALSE(model.IsSelected(1));
    EXPECT_FALSE(model.IsSelected(2));
    // Index 9 is past the three points and changes nothing.
    model.Select(9);  // ignored
    EXPECT_EQ(model.SelectedCount(), 1);

    model.AddSet();
    // The selection flags follow the current set: the new set has no points, so there are no
    // flags.
    EXPECT_TRUE(model.SelectionFlags().empty());
    model.SetCurrent(0);
    // Set 0 holds two points, because (1, 1) was found rather than added, and the earlier
    // selection did not survive switching sets.
    EXPECT_EQ(model.SelectionFlags().size(), 2u);
    EXPECT_FALSE(model.HasSelection());
    // Index 5 is out of range, so the current set stays 0.
    model.SetCurrent(5);
    EXPECT_EQ(model.CurrentIndex(), 0);
}

// The count goes a block of flags at a time: lengths around a block, a lone flag anywhere in a
// block and in the tail, and flags other than 1 (files may hold any non-zero byte).
TEST(DataSetsTest, SelectedCountAndHasSelectionMatchTheFlagsAtEveryLengthAndPlace)
{
    for (size_t length : {0, 1, 255, 256, 257, 511, 512, 700}) {
        for (size_t at = 0; at < length; ++at)
            for (uint8_t flag : {uint8_t{1}, uint8_t{0x80}, uint8_t{0xFF}}) {
                DataSets sets;
                sets.EditSelectionFlags().assign(length, 0);
                sets.EditSelectionFlags()[at] = flag;
                EXPECT_EQ(sets.SelectedCount(), 1) << length << " " << at << " " << int(flag);
                EXPECT_TRUE(sets.HasSelection()) << length << " " << at;
            }
        DataSets sets;
        sets.EditSelectionFlags().assign(length, 0);
        EXPECT_EQ(sets.SelectedCount(), 0) << length;
        EXPECT_FALSE(sets.HasSelection()) << length;
        // Every third flag is zero and the others run from 1 to 200, so there are (length + 2) / 3
        // zeros. For length 700 that is 234 zeros, leaving 466 selected.
        for (size_t i = 0; i < length; ++i) sets.EditSelectionFlags()[i] = static_cast<uint8_t>(i % 3 == 0 ? 0 : 1 + i % 200);
        EXPECT_EQ(sets.SelectedCount(), static_cast<int>(length - (length + 2) / 3)) << length;
    }
}

TEST(DataSetsTest, AddPointsEqualsOneAddPointEach)
{
    // A set holding a pixel twice (only AddPoint refuses that), batches repeating held pixels,
    // pixels within the batch, and pixels at the ends of the int range.
    const int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
    const std::vector<std::vector<DataPoint>> batches = {
        {},
        {{7, 7, 1, 1}},
        {{1, 1, 9, 9}},
        {{3, 4, 1, 2}, {4, 3, 2, 1}, {3, 4, 5, 5}, {1, 1, 0, 0}, {8, 8, 3, 3}},
        {{big, small, 1, 1}, {small, big, 2, 2}, {big, small, 3, 3}, {-1, 0, 4, 4}, {0, -1, 5, 5}, {5, -2, 6, 6}, {6, -2, 7, 7}},
    };
    for (const auto& batch : batches) {
        DataSets one, all;
        for (DataSets* sets : {&one, &all}) {
            // Writing points directly puts pixel (1, 1) in twice; Normalize follows the edit, and
            // Select(2) marks the third point.
            sets->EditCurrent().points = {{1, 1, 0, 0}, {2, 2, 0, 0}, {1, 1, 6, 6}};
            sets->Normalize();
            sets->Select(2);
        }
        int last = -1;
        // last keeps the index from the final AddPoint, or -1 for the empty batch, which AddPoints
        // must return too.
        for (const DataPoint& p : batch) last = one.AddPoint(p.px, p.py, p.dx, p.dy);
        EXPECT_EQ(all.AddPoints(batch), last) << batch.size();
        // Whole-model equality, so points, selection and current set must all match the
        // one-at-a-time result.
        EXPECT_EQ(all, one) << batch.size();
    }
}

TEST(DataSetsTest, RecalculateAndShiftReachEverySet)
{
    DataSets model;
    model.AddPoint(10, 10, 0, 0);
    model.AddSet();
    model.AddPoint(20, 30, 0, 0);
    // The shift moves (10, 10) to (5, 0) and (20, 30) to (15, 20). The transformation with A1 = A4
    // = 1 then sets dx = px and dy = py in both sets.
    model.ShiftAllPoints(5, 10);
    model.RecalculateValues(AxisTransformation{1, 0, 0, 1, 0, 0, 0, 0});
    EXPECT_EQ(model.Sets()[0].points[0], DataPoint(5, 0, 5, 0));
    EXPECT_EQ(model.Sets()[1].points[0], DataPoint(15, 20, 15, 20));
}

// Whatever keeps something derived from the points keys it by the revision: every road that
// writes the sets, a point or the current set must give a revision never seen before, and the
// selection alone none.
TEST(DataSetsTest, EveryWriteOfThePointsOrSetsTakesARevisionNeverSeenBefore)
{
    // Builds the same content on every call, yet each result must carry a revision of its own.
    auto twoSets = [] {
        DataSets s;
        s.AddPoints({{1, 1, 0, 0}, {2, 2, 0, 0}, {3, 3, 0, 0}});
        s.AddSet();
        s.AddPoint(9, 9, 0, 0);
        s.SetCurrent(0);
        return s;
    };
    const DataSets older = twoSets();
    const std::pair<const char*, std::function<void(DataSets&)>> writes[] = {
        {"EditCurrent", [](DataSets& s) { s.EditCurrent().points[0].px = 5; }},
        {"EditSets", [](DataSets& s) { s.EditSets()[1].points.clear(); }},
        {"SetCurrent", [](DataSets& s) { s.SetCurrent(1); }},
        {"AddPoint", [](DataSets& s) { s.AddPoint(7, 7, 0, 0); }},
        {"AddPoints", [](DataSets& s) { s.AddPoints({{7, 7, 0, 0}}); }},
        {"AddSet", [](DataSets& s) { s.AddSet(); }},
        {"RecalculateValues", [](DataSets& s) { s.RecalculateValues(AxisTransformation{1, 0, 0, 1, 0, 0, 0, 0}); }},
        {"ShiftAllPoints", [](DataSets& s) { s.ShiftAllPoints(1, 0); }},
        {"Assign", [](DataSets& s) { s.Assign({DataSet(4)}, 0, {}); }},
        {"copy assignment", [&older](DataSets& s) { s = older; }},
        {"move assignment", [](DataSets& s) { s = DataSets(); }},
    };
    // seen gathers every revision met so far; insert returns false on a repeat, which fails the
    // test.
    std::set<uint64_t> seen{older.Revision()};
    for (const auto& [name, write] : writes) {
        DataSets sets = twoSets();
        EXPECT_TRUE(seen.insert(sets.Revision()).second) << name;
        write(sets);
        EXPECT_TRUE(seen.insert(sets.Revision()).second) << name;
    }

    // An undo assigns an older content: it comes back with a revision of its own.
    DataSets sets = twoSets();
    const DataSets copy = sets;
    EXPECT_EQ(copy, sets);  // content, not revisions
    EXPECT_NE(copy.Revision(), sets.Revision());
    const uint64_t beforeMove = sets.Revision();
    DataSets moved = std::move(sets);
    EXPECT_EQ(moved, copy);
    // The moved-from model must not keep the revision that now belongs to moved.
    EXPECT_NE(sets.Revision(), beforeMove);  // what a move leaves behind is another content

    const uint64_t before = moved.Revision();
    // Selecting, deselecting, rewriting the flags and Normalize touch only the selection, so the
    // revision stays as it was.
    moved.Select(1);
    moved.DeselectAll();
    moved.EditSelectionFlags().assign(3, 1);
    moved.Normalize();
    EXPECT_EQ(moved.Revision(), before);
}

}  // namespace
