/*
 * Tests the trace pane's model against a host that logs each call it receives as a string. Each
 * test checks both the anchor vector the model edits in place and the exact sequence of undo,
 * restart, refresh and status calls. The helper anchors map pixel (x, y) to graph (2x, 3y), the
 * same scale as the host's PixelToGraph, so moved points can be checked in both spaces.
 */
#include "appcore/tracing/trace_pane_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records what the pane asks of its window, one line per call.
class RecordingHost : public TracePaneHost {
public:
    // One entry per host call, in call order; tests compare whole sequences or the first, an
    // indexed or the last entry.
    std::vector<std::string> calls;

    void PushUndoSnapshot(const std::string& name) override { calls.push_back("undo " + name); }
    void ClearUndo() override { calls.push_back("clear undo"); }
    void StartTrace() override { calls.push_back("start"); }
    // A fixed scale of 2 in X and 3 in Y that always succeeds, so a nudged anchor at px 1, py 7
    // must end up at X 2.0, Y 21.0.
    bool PixelToGraph(PixelPoint p, double& X, double& Y) const override
    {
        X = p.x * 2.0;
        Y = p.y * 3.0;
        return true;
    }
    void SetStatusText(const std::string& text) override { calls.push_back("status " + text); }
    void Beep() override { calls.push_back("beep"); }
    void RefreshList() override { calls.push_back("refresh"); }
    void Redraw() override { calls.push_back("redraw"); }
    void EnterManualPick() override { calls.push_back("manual pick"); }
    void SetHelpText(const std::string& text) override { calls.push_back("help " + text); }
};

// Uses the same 2x, 3y scale as the host; selected holds indices into pixels, which are not
// range-checked.
std::vector<TracePoint> Anchors(std::vector<std::pair<int, int>> pixels, std::vector<int> selected = {})
{
    std::vector<TracePoint> anchors;
    for (auto [x, y] : pixels) anchors.push_back({x * 2.0, y * 3.0, x, y, 0});
    for (int i : selected) anchors[static_cast<size_t>(i)].selected = 1;
    return anchors;
}

// Reduces anchors to their px values so that order checks read as one vector.
std::vector<int> Xs(const std::vector<TracePoint>& anchors)
{
    std::vector<int> xs;
    for (const TracePoint& p : anchors) xs.push_back(p.px);
    return xs;
}

TEST(TracePane, SortIsStableForEveryDirection)
{
    // Equal keys (px 5 twice, py 1 twice) keep their order.
    const auto anchors = Anchors({{5, 1}, {2, 9}, {5, 4}, {7, 1}});
    struct Case {
        TraceDirection direction;
        std::vector<int> xs;
    };
    // None keeps the input order. IncreasingY orders by py, giving 5 (py 1), 7 (py 1), 5 (py 4), 2
    // (py 9). DecreasingY gives 2, 5 (py 4), then 5 and 7, which tie at py 1 and keep their order.
    for (const Case& c : std::vector<Case>{{TraceDirection::None, {5, 2, 5, 7}},
                                           {TraceDirection::IncreasingX, {2, 5, 5, 7}},
                                           {TraceDirection::DecreasingX, {7, 5, 5, 2}},
                                           {TraceDirection::IncreasingY, {5, 7, 5, 2}},
                                           {TraceDirection::DecreasingY, {2, 5, 5, 7}}}) {
        auto sorted = anchors;
        SortTracePoints(sorted, c.direction);
        EXPECT_EQ(Xs(sorted), c.xs) << static_cast<int>(c.direction);
        if (c.direction == TraceDirection::IncreasingX) {
            EXPECT_EQ(sorted[1].py, 1);  // the first 5 stays first
        }
    }
}

TEST(TracePane, ButtonRules)
{
    const TraceDirection none = TraceDirection::None, incX = TraceDirection::IncreasingX;
    struct Case {
        const char* name;
        std::vector<int> selected;
        TraceDirection direction;
        size_t path;
        bool busy;
        TraceButtons buttons;  // up, down, delete, accept, reset
    };
    // Per these cases: up and down need direction None and a selected anchor that is not first
    // (for up) or not last (for down). Delete needs a selection. Accept is off while busy, and in
    // the case with no selection and a path of 0. Reset stays on while there are anchors.
    const std::vector<Case> cases = {
        {"nothing selected", {}, none, 0, false, {false, false, false, false, true}},
        {"middle", {1}, none, 3, false, {true, true, true, true, true}},
        {"first", {0}, none, 3, false, {false, true, true, true, true}},
        {"last", {2}, none, 3, false, {true, false, true, true, true}},
        {"a direction keeps the order", {1}, incX, 3, false, {false, false, true, true, true}},
        {"worker running", {1}, none, 3, true, {true, true, true, false, true}},
    };
    const auto three = Anchors({{1, 1}, {2, 2}, {3, 3}});
    for (const Case& c : cases) {
        auto anchors = three;
        for (int i : c.selected) anchors[static_cast<size_t>(i)].selected = 1;
        EXPECT_EQ(TraceButtonStates(anchors, c.direction, c.path, c.busy), c.buttons) << c.name;
    }
    // With no anchors, every button, reset included, matches a default-constructed TraceButtons.
    EXPECT_EQ(TraceButtonStates({}, none, 0, false), TraceButtons{});
}

TEST(TracePane, MoveUpAndDown)
{
    RecordingHost host;
    // Indices 1 and 2 (px 2 and 3) are selected, so MoveUp takes the selected block past px 1,
    // giving 2, 3, 1, 4.
    auto anchors = Anchors({{1, 0}, {2, 0}, {3, 0}, {4, 0}}, {1, 2});
    TracePaneModel pane(anchors, host);
    pane.MoveUp();
    EXPECT_EQ(Xs(anchors), (std::vector<int>{2, 3, 1, 4}));
    // An undo snapshot comes before the trace restarts, and the list is refreshed last.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"undo Move tracepoint(s) up", "start", "refresh"}));
    // The first anchor is selected now: nothing more moves up.
    host.calls.clear();
    pane.MoveUp();
    EXPECT_TRUE(host.calls.empty());

    // Two steps down move the selected 2 and 3 from the front past 1 and then past 4: first 1, 2,
    // 3, 4, then 1, 4, 2, 3.
    pane.MoveDown();
    pane.MoveDown();
    EXPECT_EQ(Xs(anchors), (std::vector<int>{1, 4, 2, 3}));
    EXPECT_EQ(host.calls.front(), "undo Move tracepoint(s) down");
    host.calls.clear();
    pane.MoveDown();  // the last one is selected
    EXPECT_TRUE(host.calls.empty());

    // Nothing selected still takes a record, and moves nothing.
    pane.ClearSelection();
    pane.MoveUp();
    EXPECT_EQ(Xs(anchors), (std::vector<int>{1, 4, 2, 3}));
    EXPECT_EQ(host.calls.front(), "undo Move tracepoint(s) up");
}

TEST(TracePane, DeleteNamesOneOrSeveral)
{
    RecordingHost host;
    // With two anchors selected, the undo name is plural; with one selected anchor, it is
    // singular.
    auto anchors = Anchors({{1, 0}, {2, 0}, {3, 0}, {4, 0}}, {2, 3});
    TracePaneModel pane(anchors, host);
    pane.DeleteSelected();
    EXPECT_EQ(Xs(anchors), (std::vector<int>{1, 2}));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"undo Delete trace points", "start", "refresh"}));

    host.calls.clear();
    anchors[0].selected = 1;
    pane.DeleteSelected();
    EXPECT_EQ(host.calls.front(), "undo Delete trace point");
    EXPECT_EQ(Xs(anchors), (std::vector<int>{2}));

    host.calls.clear();
    pane.DeleteSelected();  // nothing selected
    EXPECT_TRUE(host.calls.empty());
}

TEST(TracePane, NudgesClampAndReport)
{
    RecordingHost host;
    // The last two arguments of MoveSelected bound the pixels: columns 0 to 9 and rows 0 to 7.
    auto anchors = Anchors({{0, 5}, {9, 5}, {4, 4}}, {0});
    TracePaneModel pane(anchors, host);
    // At px 0 a step left leaves it there, and it still counts as moved.
    pane.MoveSelected(-1, 0, 10, 8);
    EXPECT_EQ(anchors[0].px, 0);
    // A successful nudge takes an undo snapshot, refreshes, sets the status, restarts the trace
    // and redraws, in that order.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"undo move selected trace point(s)", "refresh", "status Point adjusted",
                                                    "start", "redraw"}));

    host.calls.clear();
    anchors[1].selected = 1;
    // A step of (+1, +3) takes anchor 0 from (0, 5) to (1, 8), clamped to row 7, and pushes anchor
    // 1 from column 9 to 10, clamped back to 9.
    pane.MoveSelected(1, 3, 10, 8);
    EXPECT_EQ(anchors[0].px, 1);
    EXPECT_EQ(anchors[0].py, 7);  // clamped to the last row
    EXPECT_EQ(anchors[1].px, 9);  // clamped to the last column
    // X and Y are recomputed through the host's PixelToGraph: 1 × 2.0 and 7 × 3.0.
    EXPECT_DOUBLE_EQ(anchors[0].X, 2.0);
    EXPECT_DOUBLE_EQ(anchors[0].Y, 21.0);
    EXPECT_EQ(host.calls[2], "status Points adjusted");

    host.calls.clear();
    pane.ClearSelection();
    pane.MoveSelected(0, 1, 10, 8);
    // With anchors present but none selected, the snapshot is still taken, then dropped by clear
    // undo after the beep and the status.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"undo move selected trace point(s)", "beep",
                                                    "status No data points selected", "clear undo"}));

    std::vector<TracePoint> none;
    // An empty anchor list makes MoveSelected do nothing, not even take an undo record.
    TracePaneModel empty(none, host);
    host.calls.clear();
    empty.MoveSelected(1, 0, 10, 8);
    EXPECT_TRUE(host.calls.empty());
}

TEST(TracePane, AcceptFillsAnEmptySetOrANewOne)
{
    // The repeated pixel (2, 1) is kept once, so three points are accepted; the third, pixel (3,
    // 2), gets dy 6.0 from the host's 3y scale.
    const TracePath path = {{1, 1}, {2, 1}, {2, 1}, {3, 2}};
    for (bool filled : {false, true}) {
        SCOPED_TRACE(filled);
        RecordingHost host;
        auto anchors = Anchors({{1, 1}, {3, 2}});
        TracePaneModel pane(anchors, host);
        DataSets sets;
        // A current set that already holds a point makes Accept open a second set, named data set
        // 2, and make it current.
        if (filled) sets.EditCurrent().AddPoint(50, 50, 1, 1);

        EXPECT_FALSE(pane.Accept(path, true, sets));  // a worker runs
        EXPECT_FALSE(pane.Accept({}, false, sets));   // no path
        // Refused accepts make no host calls.
        EXPECT_TRUE(host.calls.empty());

        ASSERT_TRUE(pane.Accept(path, false, sets));
        EXPECT_EQ(sets.SetCount(), filled ? 2 : 1);
        EXPECT_EQ(sets.CurrentIndex(), filled ? 1 : 0);
        if (filled) {
            EXPECT_EQ(sets.Current().name, L"data set 2");
        }
        ASSERT_EQ(sets.Current().Count(), 3);  // the repeated pixel once
        EXPECT_EQ(sets.Current().points[2].px, 3);
        EXPECT_DOUBLE_EQ(sets.Current().points[2].dy, 6.0);
        // Accepting also empties the anchor list.
        EXPECT_TRUE(anchors.empty());
        EXPECT_EQ(host.calls.front(), "undo Accept traced curve");
        EXPECT_EQ(host.calls[1], "manual pick");
        EXPECT_EQ(host.calls.back(),
                  "help Curve points accepted. Click in the plot to add points to the collection. Use right mouse "
                  "button to select data, Del to delete selected data.");
    }
}

TEST(TracePane, ResetDirectionAndSelection)
{
    RecordingHost host;
    auto anchors = Anchors({{5, 0}, {1, 0}});
    TracePaneModel pane(anchors, host);
    // Takes one flag per anchor, in order.
    pane.SetSelection({false, true});
    EXPECT_EQ(anchors[1].selected, 1);
    EXPECT_EQ(anchors[0].selected, 0);

    // With two anchors, a direction change sorts them (5, 1 becomes 1, 5), refreshes, then
    // restarts, without an undo record.
    pane.DirectionChanged(TraceDirection::IncreasingX);
    EXPECT_EQ(Xs(anchors), (std::vector<int>{1, 5}));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"refresh", "start"}));

    host.calls.clear();
    pane.Reset();
    EXPECT_TRUE(anchors.empty());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"undo Reset trace", "start", "refresh"}));

    // With fewer than two anchors a direction change does nothing now.
    host.calls.clear();
    pane.DirectionChanged(TraceDirection::DecreasingX);
    EXPECT_TRUE(host.calls.empty());
}

}  // namespace
