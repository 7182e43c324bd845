/*
 * Tests the point deletion helpers on DataSets: the texts of the confirmation question and the
 * status line, deleting the selected points, deleting all points, and deleting the last point.
 * FivePoints builds a current set with pixels 0 to 4, so Pixels can read the result back as the px
 * values that remain. Each case also checks the selection flags, which must keep one entry per
 * remaining point and be cleared or moved as the deletion requires.
 */
#include "appcore/data/point_deletion.h"

#include <gtest/gtest.h>

namespace {

DataSets FivePoints()
{
    DataSets sets;
    for (int i = 0; i < 5; ++i)
        sets.EditCurrent().points.emplace_back(i, i, i * 10.0, 0.0);
    sets.Normalize();
    return sets;
}

std::vector<int> Pixels(const DataSets& sets)
{
    std::vector<int> out;
    for (const DataPoint& p : sets.Current().points)
        out.push_back(p.px);
    return out;
}

TEST(PointDeletionTest, QuestionAndStatusTexts)
{
    EXPECT_EQ(DeleteSelectedQuestion(1), L"Delete 1 selected data point?");
    EXPECT_EQ(DeleteSelectedQuestion(3), L"Delete 3 selected data points?");
    EXPECT_EQ(DeletedPointsStatus(1), L"1 data point deleted");
    EXPECT_EQ(DeletedPointsStatus(2), L"2 data points deleted");
    // Zero takes the plural form, like any count but one.
    EXPECT_EQ(DeletedPointsStatus(0), L"0 data points deleted");
}

TEST(PointDeletionTest, DeleteSelectedKeepsTheOthersInOrderAndSelectsNothing)
{
    DataSets sets = FivePoints();
    sets.Select(0);
    sets.Select(2);
    // DeleteSelectedPoints returns how many points it removed, here the two selected.
    EXPECT_EQ(DeleteSelectedPoints(sets), 2);
    EXPECT_EQ(Pixels(sets), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(sets.SelectionFlags(), (std::vector<uint8_t>{0, 0, 0}));

    // Neighbouring selected lines: the walk must not skip the one that moves up.
    sets = FivePoints();
    sets.Select(3);
    sets.Select(4);
    // The selection is made out of order, so the result must not depend on the order in which
    // points were selected.
    sets.Select(1);
    EXPECT_EQ(DeleteSelectedPoints(sets), 3);
    EXPECT_EQ(Pixels(sets), (std::vector<int>{0, 2}));
}

TEST(PointDeletionTest, DeleteAllAndDeleteLast)
{
    DataSets sets = FivePoints();
    sets.Select(1);
    DeleteAllPoints(sets);
    // Deleting all points also empties the flag list, not just the selection.
    EXPECT_EQ(sets.Current().Count(), 0);
    EXPECT_TRUE(sets.SelectionFlags().empty());

    sets = FivePoints();
    sets.Select(0);
    sets.Select(4);
    ASSERT_TRUE(DeleteLastPoint(sets));
    EXPECT_EQ(Pixels(sets), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(sets.SelectionFlags(), (std::vector<uint8_t>{0, 0, 0, 1}));  // the new last point only

    // A set of one point, added through AddPoint, checks that deleting the last point leaves an
    // empty set with no selection.
    DataSets one;
    one.AddPoint(7, 7, 0, 0);
    ASSERT_TRUE(DeleteLastPoint(one));
    EXPECT_EQ(one.Current().Count(), 0);
    EXPECT_FALSE(one.HasSelection());
    EXPECT_FALSE(DeleteLastPoint(one));  // the command is disabled then; the model refuses too
}

}  // namespace
