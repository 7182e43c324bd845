/*
 * Tests two symbol-scan dialog models without a window: SymbolEditorModel, which edits a template
 * of int16 values in place (zoom choice, erase value, connected erase, one-level undo, menu
 * enabling, display grey), and ToleranceModel, which maps match scores onto a slider scaled by a
 * right shift and steps through the distinct scores.
 */
#include "appcore/scanning/symbol_editor_model.h"
#include "appcore/scanning/tolerance_model.h"

#include <gtest/gtest.h>

namespace {

TEST(SymbolEditorModel, ZoomFitsTheTemplateIn500Pixels)
{
    // Zoom is the largest power of two up to 16 with side x zoom within 500: 31 x 16 = 496 fits,
    // 33 x 16 = 528 does not so 33 gets 8, 63 x 8 = 504 drops to 4; 1000 gets 1 though it exceeds
    // 500.
    const std::pair<int, int> cases[] = {{3, 16}, {31, 16}, {33, 8}, {63, 4}, {101, 4}, {1000, 1}};
    for (auto [side, zoom] : cases) EXPECT_EQ(1 << SymbolEditorModel::ZoomShiftFor(side), zoom) << side;
}

TEST(SymbolEditorModel, EraseValueIsTheContrastOrOne)
{
    std::vector<int16_t> t(4, 0);
    EXPECT_EQ(SymbolEditorModel(t, 2, 2, 765).EraseValue(), 765);
    EXPECT_EQ(SymbolEditorModel(t, 2, 2, 1).EraseValue(), 1);
    // A contrast of 0 still yields erase value 1, so an erased pixel never equals the symbol value
    // 0.
    EXPECT_EQ(SymbolEditorModel(t, 2, 2, 0).EraseValue(), 1);
}

TEST(SymbolEditorModel, EraseConnectedFollowsFourNeighboursBelowTheEraseValue)
{
    // 9 = erased. The 0/5 region left is 4-connected; the diagonal 0 and the right region are not.
    std::vector<int16_t> t = {0, 5, 9, 0,  //
                              9, 0, 9, 0,  //
                              9, 9, 0, 9};
    SymbolEditorModel m(t, 4, 3, 9);
    // From index 0 the fill reaches index 1 (value 5) and index 5 (value 0) through edge
    // neighbours; index 10 touches index 5 only diagonally, and indices 3 and 7 are walled off by
    // 9s.
    m.EraseConnected(0);
    EXPECT_EQ(t, (std::vector<int16_t>{9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 0, 9}));

    // A pixel whose neighbours are all erased changes alone.
    m.EraseConnected(10);
    EXPECT_EQ(t, (std::vector<int16_t>{9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 9, 9}));
}

TEST(SymbolEditorModel, UndoIsSingleLevel)
{
    std::vector<int16_t> t = {0, 1, 2, 3};
    SymbolEditorModel m(t, 2, 2, 100);
    EXPECT_FALSE(m.CanUndo());
    EXPECT_EQ(m.UndoMenuText(), L"&Undo\tCtrl+Z");

    // ErasePixel(0) records an undo, BeginStroke(1) starts a new record that replaces it, and
    // ErasePixelOnly(2) joins that stroke without a record of its own.
    m.ErasePixel(0);
    m.BeginStroke(1);
    m.ErasePixelOnly(2);
    EXPECT_EQ(t, (std::vector<int16_t>{100, 100, 100, 3}));
    EXPECT_EQ(m.UndoMenuText(), L"&Undo erase pixels\tCtrl+Z");

    EXPECT_TRUE(m.Undo());  // back to before the stroke only
    EXPECT_EQ(t, (std::vector<int16_t>{100, 1, 2, 3}));
    EXPECT_FALSE(m.CanUndo());
    EXPECT_FALSE(m.Undo());
    EXPECT_EQ(m.UndoMenuText(), L"&Undo\tCtrl+Z");

    // Each new erase replaces the undo text with its own kind.
    m.EraseConnected(3);
    EXPECT_EQ(m.UndoMenuText(), L"&Undo erase connected pixels\tCtrl+Z");
    m.ErasePixel(3);
    EXPECT_EQ(m.UndoMenuText(), L"&Undo erase pixel\tCtrl+Z");
}

TEST(SymbolEditorModel, ContextMenuRulesAndGreys)
{
    std::vector<int16_t> t = {0, 50, 100, 7};
    SymbolEditorModel m(t, 2, 2, 100);
    EXPECT_TRUE(m.EraseEnabled(0));
    EXPECT_FALSE(m.SymbolColorEnabled(0));  // already the symbol colour
    EXPECT_TRUE(m.EraseEnabled(1));
    EXPECT_TRUE(m.SymbolColorEnabled(1));
    EXPECT_FALSE(m.EraseEnabled(2));  // already erased
    EXPECT_TRUE(m.SymbolColorEnabled(2));
    EXPECT_FALSE(m.EraseEnabled(4));
    EXPECT_FALSE(m.SymbolColorEnabled(-1));

    // With contrast 100, 0 stays black, values below the erase value show doubled (50 to 100, 99
    // to 198), and the erase value itself shows as 255.
    EXPECT_EQ(m.Grey(0), 0);
    EXPECT_EQ(m.Grey(50), 100);
    EXPECT_EQ(m.Grey(99), 198);
    EXPECT_EQ(m.Grey(100), 255);
    // Index 2 already holds the erase value, so nothing changes and false comes back.
    EXPECT_FALSE(m.ErasePixelOnly(2));
}

// Builds matches at (0, 0) that differ only in score.
std::vector<SymbolMatch> Scores(std::initializer_list<int> scores)
{
    std::vector<SymbolMatch> m;
    for (int s : scores) m.push_back({0, 0, s});
    return m;
}

TEST(ToleranceModel, ShiftBringsTheMaximumTo32000Steps)
{
    // The shift is the smallest s with maximum >> s at most 32000: 64001 >> 1 = 32000 fits, 64002
    // >> 1 = 32001 does not, and 66096 >> 2 = 16524.
    const std::pair<int, int> cases[] = {{0, 0}, {32000, 0}, {32001, 1}, {64001, 1}, {64002, 2}, {66096, 2}, {0x7FFFFFFF, 17}};
    for (auto [maximum, shift] : cases) EXPECT_EQ(ToleranceModel::ShiftFor(maximum), shift) << maximum;
}

TEST(ToleranceModel, AddNextAndRemoveNextStepThroughDistinctScores)
{
    // Duplicate scores collapse and sort; the start 33048 is half of 66096, hence 50%.
    ToleranceModel m(Scores({42075, 0, 42075, 100}), 66096, 33048);
    EXPECT_EQ(m.Scores(), (std::vector<int>{0, 100, 42075}));
    EXPECT_EQ(m.StatusText(), L"Tolerance: 50%");
    m.AddNext();
    EXPECT_EQ(m.Current(), 42075);  // both matches of this score come in together
    // With shift 2, 42075 >> 2 = 10518.
    EXPECT_EQ(m.SliderPosition(), 10518);
    m.AddNext();
    EXPECT_EQ(m.Current(), 66096);  // none above: the maximum
    EXPECT_EQ(m.StatusText(), L"Tolerance: 100%");
    m.RemoveNext();
    EXPECT_EQ(m.Current(), 42075);
    // Two steps down pass 100 and reach 0; the next has nothing below.
    m.RemoveNext();
    m.RemoveNext();
    EXPECT_EQ(m.Current(), 0);
    m.RemoveNext();
    EXPECT_EQ(m.Current(), 0);  // none below: 0
    m.AddNext();
    EXPECT_EQ(m.Current(), 100);
}

TEST(ToleranceModel, SliderScaleAndTicks)
{
    ToleranceModel m(Scores({0, 2, 3, 42075, 66000}), 66096, 33048);
    // 66096 >> 2 = 16524, plus one; the start 33048 >> 2 = 8262; scores 2 and 3 also shift to 0
    // and are skipped with it.
    EXPECT_EQ(m.SliderMaximum(), 16525);
    EXPECT_EQ(m.SliderPosition(), 8262);
    EXPECT_EQ(m.TickPositions(), (std::vector<int>{10518, 16500}));  // 0 and repeats skipped
    // The current position reports no change; 8263 does, and maps back as 8263 << 2 = 33052.
    EXPECT_FALSE(m.SliderMoved(8262));
    EXPECT_TRUE(m.SliderMoved(8263));
    EXPECT_EQ(m.Current(), 33052);

    // Maximum 32000 needs no shift, so the ticks are the raw distinct scores and the slider
    // reaches 32001.
    ToleranceModel exact(Scores({5, 5, 9}), 32000, 0);
    EXPECT_EQ(exact.TickPositions(), (std::vector<int>{5, 9}));
    EXPECT_EQ(exact.SliderMaximum(), 32001);
}

TEST(ToleranceModel, StatusTextInSixtyFourBitsAndForMaximumZero)
{
    // A maximum of 0 reports 100% with no division.
    EXPECT_EQ(ToleranceModel({}, 0, 0).StatusText(), L"Tolerance: 100%");
    ToleranceModel big(Scores({}), 0x7FFFFFFF, 0x7FFFFFFF / 4);
    // 536870911 x 100 exceeds 32 bits, so the percentage needs 64-bit arithmetic; 24.99... comes
    // out as 24.
    EXPECT_EQ(big.StatusText(), L"Tolerance: 24%");
}

}  // namespace
