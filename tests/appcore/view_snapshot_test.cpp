/*
 * Tests ViewSnapshot, a StateSnapshot that copies a window's ViewData together with an owner
 * pointer, a name and a window size, and gives it back through RestoreInto. The tests check the
 * defaults a reader starts from, that a capture shares nothing with the live window, and that
 * selection flags follow the current set. They also check that PushViewRecord reusing a slot keeps
 * nothing of the older record and that RestoreInto clamps out-of-range fields into a usable
 * window. The last tests cover ViewData's ShiftPixelPositions and HoldsOwnWork.
 */
#include "appcore/model/state_snapshot.h"
#include "appcore/geometry/view_geometry.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Builds two sets of two points each; the second set, named "second", is current, only its first
// point is selected, and there is one trace anchor.
ViewData SampleView()
{
    ViewData v;
    v.axisSet = 1;
    v.mode = ManualPick;
    v.connect = 1;
    v.numsigx = 3;
    v.numsigy = 2;
    v.markers.axisCount = 2;
    for (int i = 0; i < 4; ++i) {  // slots beyond axisCount hold values too
        v.markers.pixX[i] = 10 * i;
        v.markers.pixY[i] = 100 - i;
        v.markers.valX[i] = i + 0.5;
        v.markers.valY[i] = -i;
    }
    v.transform = {0.5, 0, 0, -0.25, 1, 2, 0, 1};
    v.screenFormat = L"(%.3g, %.2g)";
    v.outputFormat = L"%.3g\t%.2g";
    v.dataSets.AddPoint(1, 2, 3, 4);
    v.dataSets.AddPoint(5, 6, 7, 8);
    v.dataSets.AddSet();
    v.dataSets.EditSets()[1].name = L"second";
    v.dataSets.AddPoint(9, 9, 9, 9);
    v.dataSets.AddPoint(8, 8, 8, 8);
    v.dataSets.DeselectAll();
    v.dataSets.Select(0);
    v.tracePoints = {{1.0, 2.0, 3, 4, 1}};
    return v;
}

TEST(ViewSnapshotTest, DefaultRecordIsWhatAReaderStartsFrom)
{
    const ViewSnapshot r(1);
    EXPECT_EQ(r.kind, SnapshotKind::View);
    EXPECT_EQ(r.owner, nullptr);
    EXPECT_EQ(r.name, L"storage");
    EXPECT_EQ(r.mode, 0);
    EXPECT_EQ(r.axisSet, 0);
    EXPECT_EQ(r.currentSet, -1);
    EXPECT_TRUE(r.sets.empty());
    EXPECT_EQ(r.numsigx, 4);
    EXPECT_EQ(r.numsigy, 4);
    EXPECT_EQ(r.connect, 1);
    EXPECT_EQ(r.windowSize, 10);
    EXPECT_EQ(r.markers, AxisMarkers{});
    EXPECT_EQ(r.transform, AxisTransformation{});
}

TEST(ViewSnapshotTest, CaptureIsADeepCopyAndRestoreGivesTheSameWindowBack)
{
    ViewData live = SampleView();
    int owner = 0;
    // The record keeps 17 as the window size and copies the current set's selection as one flag
    // per point.
    const ViewSnapshot record(live, 17, &owner, L"pick");
    EXPECT_EQ(record.owner, &owner);
    EXPECT_EQ(record.name, L"pick");
    EXPECT_EQ(record.windowSize, 17);
    EXPECT_EQ(record.currentSet, 1);
    EXPECT_EQ(record.selected, (std::vector<uint8_t>{1, 0}));

    const ViewData before = live;
    live.dataSets.EditSets()[0].points.clear();  // nothing is shared with the live window
    live.markers = {};
    live.tracePoints.clear();
    live.mode = CropImage;
    live.tracePath = {{1, 1}};
    // The record still counts two points in its first set after the live set was emptied.
    EXPECT_EQ(record.sets[0].Count(), 2);

    // RestoreInto returns the stored window size and brings back the window as captured; the trace
    // path set after capture is cleared rather than kept.
    EXPECT_EQ(record.RestoreInto(live), 17);
    ViewData expected = before;
    expected.tracePath.clear();
    EXPECT_EQ(live, expected);
}

TEST(ViewSnapshotTest, EmptyCurrentSetGivesNoFlagsAndRestoresNothingSelected)
{
    ViewData live = SampleView();
    // AddSet makes a new, empty set current at index 2, so there are no points to flag.
    live.dataSets.AddSet();
    const ViewSnapshot record(live, 10, nullptr, L"x");
    EXPECT_TRUE(record.selected.empty());
    ViewData restored;
    record.RestoreInto(restored);
    EXPECT_EQ(restored.dataSets.CurrentIndex(), 2);
    EXPECT_TRUE(restored.dataSets.SelectionFlags().empty());
    EXPECT_FALSE(restored.dataSets.HasSelection());
}

TEST(ViewSnapshotTest, PushReusingAnOlderRecordLeavesNothingOfIt)
{
    // The slot starts as an image record, so the first push has to change its kind.
    std::unique_ptr<StateSnapshot> slot = std::make_unique<ImageSnapshot>(L"crop", 1);
    int first = 0, second = 0;
    const ViewData big = SampleView();
    PushViewRecord(slot, big, 12, &first, L"pick");
    ASSERT_EQ(slot->kind, SnapshotKind::View);
    ViewData small;
    small.mode = CropImage;
    // This push must drop the big view's two sets, flags and trace anchor; a default ViewData
    // holds one empty set.
    PushViewRecord(slot, small, 3, &second, L"add marker");
    const auto& record = dynamic_cast<const ViewSnapshot&>(*slot);
    EXPECT_EQ(record.owner, &second);
    EXPECT_EQ(record.name, L"add marker");
    EXPECT_EQ(record.windowSize, 3);
    ASSERT_EQ(record.sets.size(), 1u);
    EXPECT_EQ(record.sets[0].Count(), 0);
    EXPECT_TRUE(record.selected.empty());
    EXPECT_TRUE(record.tracePoints.empty());
    ViewData restored = big;
    record.RestoreInto(restored);
    EXPECT_EQ(restored, small);
}

// Records from files carry whatever the file says; restoring must leave a usable window.
TEST(ViewSnapshotTest, RestoreClampsWildFields)
{
    struct Case {
        const char* what;
        int axisSet, axisCount, mode, currentSet, sets, flags, numsig;
        int wantCount, wantMode, wantCurrent, wantSets, wantSelected, wantDigits;
    };
    // The cases show the clamps: axisCount is held to 0..4, modes −3, 55 and 100 become SetAxes,
    // and picking or tracing without axes becomes SetAxes too. A missing set is made and an
    // out-of-range current set becomes 0. Flags are padded unselected or cut to the current set's
    // three points, and digits are held between −1 and 17.
    const Case cases[] = {
        {"axisCount 9", 1, 9, 1, 0, 1, 0, 3, 4, SetAxes, 0, 1, 0, 3},
        {"axisCount -2", 1, -2, 0, 0, 1, 0, 3, 0, CropImage, 0, 1, 0, 3},
        {"mode -3", 1, 2, -3, 0, 1, 0, 3, 2, SetAxes, 0, 1, 0, 3},
        {"mode 55", 1, 2, 55, 0, 1, 0, 3, 2, SetAxes, 0, 1, 0, 3},
        {"mode 100", 1, 2, 100, 0, 1, 0, 3, 2, SetAxes, 0, 1, 0, 3},
        {"picking without axes", 0, 3, ManualPick, 0, 1, 0, 3, 3, SetAxes, 0, 1, 0, 3},
        {"tracing without axes", 0, 3, TraceCurve, 0, 1, 0, 3, 3, SetAxes, 0, 1, 0, 3},
        {"scanning with axes", 1, 3, ScanForSymbols, 0, 1, 0, 3, 3, ScanForSymbols, 0, 1, 0, 3},
        {"no sets", 1, 3, ManualPick, -1, 0, 0, 3, 3, ManualPick, 0, 1, 0, 3},
        {"currentSet 7", 1, 3, ManualPick, 7, 2, 3, 3, 3, ManualPick, 0, 2, 0, 3},
        {"currentSet -1", 1, 3, ManualPick, -1, 2, 3, 3, 3, ManualPick, 0, 2, 0, 3},
        {"flags shorter than the set", 1, 3, ManualPick, 1, 2, 1, 3, 3, ManualPick, 1, 2, 1, 3},
        {"flags longer than the set", 1, 3, ManualPick, 1, 2, 9, 3, 3, ManualPick, 1, 2, 3, 3},
        {"digits 2^31-1", 1, 3, ManualPick, 0, 1, 0, INT_MAX, 3, ManualPick, 0, 1, 0, 17},
        {"digits very negative", 1, 3, ManualPick, 0, 1, 0, INT_MIN, 3, ManualPick, 0, 1, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewSnapshot r;
        r.axisSet = c.axisSet;
        r.markers.axisCount = c.axisCount;
        r.mode = c.mode;
        r.currentSet = c.currentSet;
        for (int s = 0; s < c.sets; ++s) {
            r.sets.emplace_back(s + 1);
            for (int p = 0; p < 3; ++p) r.sets.back().AddPoint(p, s, p, s);
        }
        r.selected.assign(c.flags, 1);
        r.numsigx = r.numsigy = c.numsig;
        ViewData v;
        for (int i = 0; i < 4; ++i) v.dataSets.TakeNameNumber();  // the counter at 6
        r.RestoreInto(v);
        EXPECT_EQ(v.markers.axisCount, c.wantCount);
        EXPECT_EQ(v.mode, c.wantMode);
        EXPECT_EQ(v.dataSets.CurrentIndex(), c.wantCurrent);
        EXPECT_EQ(v.dataSets.SetCount(), c.wantSets);
        EXPECT_EQ(v.dataSets.SelectionFlags().size(), v.dataSets.Current().points.size());
        EXPECT_EQ(v.dataSets.SelectedCount(), c.wantSelected);
        EXPECT_EQ(v.numsigx, c.wantDigits);
        EXPECT_EQ(v.numsigy, c.wantDigits);
        // Restoring leaves the name counter at 6, even when it has to make "data set 1" for a
        // record without sets.
        EXPECT_EQ(v.dataSets.NameCounter(), 6);
        if (c.sets == 0) {
            EXPECT_EQ(v.dataSets.Current().name, L"data set 1");
        }
    }
    // The window size comes back as a scan window size.
    for (const auto& [stored, restored] : {std::pair{0, 1}, {1000, 50}, {17, 17}}) {
        ViewSnapshot r;
        r.windowSize = stored;
        ViewData v;
        EXPECT_EQ(r.RestoreInto(v), restored) << stored;
    }
}

// After a crop every marker, point and anchor keeps its graph value.
TEST(ViewDataTest, ShiftPixelPositionsKeepsGraphValues)
{
    for (int sep = 0; sep < 2; ++sep) {
        SCOPED_TRACE(sep);
        ViewData v = SampleView();
        v.markers.useSepAxes = sep;
        v.markers.axisCount = sep ? 4 : 3;
        // A calibration that passes through the reference markers exactly.
        v.transform = {0.5, 0.1, 0.2, -0.25, 0, 0, 0, 0};
        // B1 solves X at marker 0 and B2 solves Y at the reference marker, so the transformation
        // passes through both; RecalculateValues then sets every point's graph values from it.
        v.transform.B1 = v.markers.valX[0] - (0.5 * v.markers.pixX[0] + 0.2 * v.markers.pixY[0]);
        const int ref = sep ? 2 : 0;
        v.transform.B2 = v.markers.valY[ref] - (0.1 * v.markers.pixX[ref] - 0.25 * v.markers.pixY[ref]);
        v.RecalculateValues();
        const ViewData before = v;
        // Subtracts 7 from each pixel x and adds 3 to each y. Each point must still map back to
        // its stored dx and dy, which can hold only if the transformation's offsets move with the
        // pixels.
        v.ShiftPixelPositions(7, -3);
        EXPECT_EQ(v.markers.pixX[1], before.markers.pixX[1] - 7);
        EXPECT_EQ(v.markers.pixY[2], before.markers.pixY[2] + 3);
        EXPECT_EQ(v.tracePoints[0].px, before.tracePoints[0].px - 7);
        for (int s = 0; s < v.dataSets.SetCount(); ++s) {
            for (const DataPoint& p : v.dataSets.Sets()[s].points) {
                double X, Y;
                ASSERT_TRUE(PixelToGraph(v.transform, true, {p.px, p.py}, X, Y));
                EXPECT_NEAR(X, p.dx, 1e-9);
                EXPECT_NEAR(Y, p.dy, 1e-9);
            }
        }
    }
}

}  // namespace

TEST(ViewDataTest, AWindowHoldsWorkOfItsOwnWhenClosingItWouldLoseSome)
{
    ViewData calibrated;
    calibrated.axisSet = 1;
    calibrated.markers.axisCount = 3;
    calibrated.markers.pixX[2] = 40;
    calibrated.transform.A1 = 2;
    ViewData placed;  // markers placed, axes not yet accepted
    placed.markers.axisCount = 1;
    ViewData otherAxes = calibrated;
    otherAxes.markers.valY[1] = 9;
    ViewData withPoint;
    withPoint.dataSets.AddSet();
    withPoint.dataSets.AddPoint(1, 2, 3, 4);  // in a set that is not the first
    ViewData renamed;
    renamed.dataSets.EditSets()[0].name = L"run 2";
    ViewData withAnchor = calibrated;
    withAnchor.tracePoints = {{1.0, 2.0, 3, 4, 0}};
    const ViewData empty;

    struct Case {
        const char* what;
        const ViewData& window;
        std::vector<const ViewData*> others;
        bool holds;
    };
    const Case cases[] = {
        {"nothing at all", empty, {&calibrated}, false},
        {"the calibration another window shares", calibrated, {&empty, &calibrated}, false},
        {"a calibration no other window shares", calibrated, {&otherAxes}, true},
        {"a calibration and no other window", calibrated, {}, true},
        {"placed markers alone", placed, {&calibrated}, true},
        {"a point", withPoint, {&withPoint}, true},
        {"a set renamed, without points", renamed, {&renamed}, true},
        {"a trace anchor", withAnchor, {&calibrated}, true},
    };
    // Points and a renamed set count here even when another window has the same, and so do placed
    // markers and a trace anchor. A calibration counts only when no window in others shares it,
    // and an empty window holds nothing.
    for (const Case& c : cases) EXPECT_EQ(HoldsOwnWork(c.window, c.others), c.holds) << c.what;
}
