/*
 * Tests the trace pane widget alone, with a host that records the calls the pane makes and a list
 * of four anchors. The pane edits the anchors vector it is given: selecting list lines sets the
 * anchors' selected flags, and the delete button removes anchors after asking the host for an undo
 * snapshot. The direction combo decides whether the move buttons are enabled, and UpdateButtons
 * recalculates every button's state after the direction or the trace state is changed by hand.
 */
#include "ui/panes/trace_pane.h"

#include <QComboBox>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the undo, status, beep and start calls as strings in order; RefreshList calls back into
// the pane, so pane must be set before the pane asks for a refresh.
class PaneHost : public TracePaneHost {
public:
    TracePane* pane = nullptr;
    std::vector<std::string> calls;

    void PushUndoSnapshot(const std::string& name) override { calls.push_back("undo " + name); }
    void ClearUndo() override { calls.push_back("clear undo"); }
    void StartTrace() override { calls.push_back("start"); }
    // Identity mapping: graph values equal pixel positions.
    bool PixelToGraph(PixelPoint p, double& X, double& Y) const override
    {
        X = p.x;
        Y = p.y;
        return true;
    }
    void SetStatusText(const std::string& text) override { calls.push_back("status " + text); }
    void Beep() override { calls.push_back("beep"); }
    void RefreshList() override { pane->Refresh(); }
    void Redraw() override {}
    void EnterManualPick() override {}
    void SetHelpText(const std::string&) override {}
};

struct PaneFixture {
    // Declared before host and pane, so the anchors exist before the pane that is built on them.
    std::vector<TracePoint> anchors;
    PaneHost host;
    TracePane pane;

    // Anchors 1 and 3 start selected so the first test can see showing the pane clear them; the
    // labels read "X, Y".
    PaneFixture()
        : anchors{{1, 10, 1, 10, 1}, {2, 20, 2, 20, 0}, {3, 30, 3, 30, 1}, {4, 40, 4, 40, 0}},
          pane(anchors, host, [](const TracePoint& p) { return QStringLiteral("%1, %2").arg(p.X).arg(p.Y); })
    {
        host.pane = &pane;
        pane.show();
    }
    // Clears the list selection first, so only the given lines end up selected.
    void SelectLines(std::vector<int> lines)
    {
        pane.List()->clearSelection();
        for (int i : lines) pane.List()->item(i)->setSelected(true);
    }
};

TEST(TracePaneWidget, SetupAndShowing)
{
    PaneFixture f;
    QComboBox* direction = f.pane.Direction();
    ASSERT_EQ(direction->count(), 5);
    EXPECT_EQ(direction->itemText(0), "No direction");
    EXPECT_EQ(direction->itemText(4), "Decreasing Y");
    EXPECT_EQ(f.pane.GetDirection(), TraceDirection::IncreasingX);
    EXPECT_EQ(direction->toolTip(), "Direction of line to trace");
    EXPECT_EQ(f.pane.Button(TracePane::kAccept)->toolTip(), "Accept traced line and return");
    EXPECT_EQ(f.pane.List()->selectionMode(), QAbstractItemView::ExtendedSelection);

    // Showing clears every anchor's selection and mirrors the anchors.
    ASSERT_EQ(f.pane.List()->count(), 4);
    EXPECT_EQ(f.pane.List()->item(2)->text(), "3, 30");
    for (const TracePoint& p : f.anchors) EXPECT_EQ(p.selected, 0);
    EXPECT_FALSE(f.pane.HasSelection());
    EXPECT_FALSE(f.pane.Button(TracePane::kDelete)->isEnabled());
    EXPECT_TRUE(f.pane.Button(TracePane::kReset)->isEnabled());
}

TEST(TracePaneWidget, SelectionDrivesFlagsAndButtons)
{
    PaneFixture f;
    QSignalSpy redraws(&f.pane, &TracePane::SelectionChanged);
    f.SelectLines({1});
    EXPECT_EQ(f.anchors[1].selected, 1);
    EXPECT_GE(redraws.count(), 1);
    // With "Increasing X" the order is the direction's: no moving by hand.
    EXPECT_FALSE(f.pane.Button(TracePane::kMoveUp)->isEnabled());
    EXPECT_TRUE(f.pane.Button(TracePane::kDelete)->isEnabled());

    // Index 0 is "No direction", which allows moving lines by hand; UpdateButtons then
    // recalculates the states.
    f.pane.Direction()->setCurrentIndex(0);
    f.pane.UpdateButtons();
    EXPECT_TRUE(f.pane.Button(TracePane::kMoveUp)->isEnabled());
    EXPECT_TRUE(f.pane.Button(TracePane::kMoveDown)->isEnabled());

    // While SetTraceState's second argument is true, Accept stays disabled.
    f.pane.SetTraceState(5, true);
    f.pane.UpdateButtons();
    EXPECT_FALSE(f.pane.Button(TracePane::kAccept)->isEnabled());
    f.pane.SetTraceState(5, false);
    f.pane.UpdateButtons();
    EXPECT_TRUE(f.pane.Button(TracePane::kAccept)->isEnabled());
    QSignalSpy accepts(&f.pane, &TracePane::AcceptRequested);
    f.pane.Button(TracePane::kAccept)->click();
    EXPECT_EQ(accepts.count(), 1);
}

TEST(TracePaneWidget, DeleteRemovesTheSelectedLines)
{
    PaneFixture f;
    f.SelectLines({2, 3});
    f.pane.Button(TracePane::kDelete)->click();
    ASSERT_EQ(f.anchors.size(), 2u);
    EXPECT_EQ(f.anchors[1].px, 2);
    EXPECT_EQ(f.pane.List()->count(), 2);
    // The undo snapshot is the host's first call, taken before the anchors change.
    EXPECT_EQ(f.host.calls.front(), "undo Delete trace points");
}

TEST(TracePaneWidget, CtrlKeysAndDeleteNeverReachTheList)
{
    PaneFixture f;
    f.pane.List()->setFocus();
    QTest::keyClick(f.pane.List(), Qt::Key_A, Qt::ControlModifier);  // the list's own select-all
    EXPECT_FALSE(f.pane.HasSelection());
    QTest::keyClick(f.pane.List(), Qt::Key_Down);  // ordinary keys still work
    // Delete on the list leaves all four anchors in place.
    QTest::keyClick(f.pane.List(), Qt::Key_Delete);
    EXPECT_EQ(f.anchors.size(), 4u);
}

}  // namespace
