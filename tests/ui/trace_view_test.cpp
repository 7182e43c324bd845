// Curve tracing in a window: anchors by click, the worker's report, the trace pane's buttons,
// restarts, accepting the path and closing mid-trace.

#include "ui/framework/doc_template.h"
#include "ui/framework/mdi_child.h"
#include "ui/panes/trace_pane.h"
#include "ui/panes/user_controls.h"
#include "ui/shell/zoom_view.h"
#include "document_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 200;

// The curve's row at column x.
int CurveY(int x) { return 100 + static_cast<int>(std::lround(40 * std::sin(x / 50.0))); }

class TraceViewTest : public DocumentFixture {
protected:
    // A white plot with a black curve three pixels thick from x 20 to 280, calibrated so that
    // graph values are pixels, in Trace curve.
    CKoptraView* Open()
    {
        ImageBitmap image = ImageBitmap::Create(kWidth, kHeight, 24, false);
        for (int y = 0; y < kHeight; ++y) std::fill_n(image.Row(y), 3 * kWidth, uint8_t(255));
        for (int x = 20; x <= 280; ++x) {
            const int a = std::min(CurveY(x), CurveY(x - 1)), b = std::max(CurveY(x), CurveY(x - 1));
            for (int y = a - 1; y <= b + 1; ++y) std::fill_n(image.Row(y) + 3 * x, 3, uint8_t(0));
        }
        const QString path = files.filePath(QStringLiteral("curve.png"));
        ErrorText error;
        EXPECT_NE(SaveImageFile(path.toStdWString().c_str(), image, error), 0);
        EXPECT_TRUE(app->OpenDocumentFile(path));
        Frame()->resize(1000, 800);
        Frame()->show();
        View()->GetParentFrame()->showMaximized();
        CKoptraView* view = View();
        view->data.axisSet = 1;
        view->data.transform = {1, 0, 0, 1, 0, 0, 0, 0};
        view->data.numsigx = view->data.numsigy = 3;
        view->RebuildFormats();
        view->Controls()->SetWindowSizeText(10);
        view->SetMode(TraceCurve);
        return view;
    }

    CKoptraView* view = nullptr;
    TracePane* Pane() const { return view->GetTracePane(); }
    QToolButton* Button(TracePane::Id id) const { return Pane()->Button(id); }
    QString Status() const { return Frame()->MessageText(); }
    QString Help() const { return view->Controls()->HelpText(); }
    QString UndoText() const { return State(ID_EDIT_UNDO).Text().value_or(QString()); }
    bool Settle() { return WaitFor([&] { return !view->TraceWorkerBusy(); }, 60000); }
    // Two anchors on the curve and the worker's report.
    void TraceTwoAnchors()
    {
        view->LeftUpTraceCurve({40, CurveY(40)});
        view->LeftUpTraceCurve({250, CurveY(250)});
        ASSERT_TRUE(Settle());
    }
    // The path runs from the first anchor to the last.
    void ExpectPathJoinsTheAnchors() const
    {
        const TracePath& path = view->data.tracePath;
        const auto& anchors = view->data.tracePoints;
        ASSERT_FALSE(path.empty());
        ASSERT_GE(anchors.size(), 2u);
        EXPECT_EQ(path.front(), (PixelPoint{anchors.front().px, anchors.front().py}));
        EXPECT_EQ(path.back(), (PixelPoint{anchors.back().px, anchors.back().py}));
    }
};

TEST_F(TraceViewTest, AnchorsStatusesHelpTextsAndTheReport)
{
    view = Open();
    EXPECT_TRUE(Pane()->isVisible());
    EXPECT_EQ(Help(), "Click on a curve to start tracing....");
    EXPECT_EQ(Status(), "Click for a second point on the curve");

    // The second anchor clicked lies left of the first: Increasing X puts it first.
    view->LeftUpTraceCurve({250, CurveY(250) + 2});
    ASSERT_EQ(view->data.tracePoints.size(), 1u);
    EXPECT_EQ(view->data.tracePoints[0].selected, 1);
    EXPECT_EQ(UndoText(), "Undo Pick trace point\tCtrl+Z");
    EXPECT_EQ(Help(), "Click to add a second point on the curve....");
    EXPECT_EQ(Status(), "Click for a second point on the curve");
    EXPECT_FALSE(view->TraceWorkerBusy());

    view->LeftUpTraceCurve({40, CurveY(40)});
    const auto& anchors = view->data.tracePoints;
    ASSERT_EQ(anchors.size(), 2u);
    EXPECT_LT(anchors[0].px, anchors[1].px);
    EXPECT_EQ(anchors[0].selected, 1);  // the new one, alone
    EXPECT_EQ(anchors[1].selected, 0);
    EXPECT_EQ(anchors[0].X, anchors[0].px);  // graph values from the calibration
    EXPECT_EQ(Pane()->List()->count(), 2);
    EXPECT_EQ(Status(), "Scanning for points");
    EXPECT_EQ(Help(), "Click on parts of the curve that are not found to correct the trace, or click accept to return");
    EXPECT_TRUE(view->TraceWorkerBusy());
    EXPECT_FALSE(Button(TracePane::kAccept)->isEnabled());

    // The report: path, status and buttons.
    ASSERT_TRUE(Settle());
    ExpectPathJoinsTheAnchors();
    EXPECT_TRUE(Status() == "Add additional points to correct line, or click accept..." ||
                Status() == "Line is thin compared to window size; perhaps decreasing the window size may help...")
        << Status().toStdString();
    EXPECT_TRUE(Button(TracePane::kAccept)->isEnabled());
    EXPECT_TRUE(Button(TracePane::kDelete)->isEnabled());
    EXPECT_TRUE(Button(TracePane::kReset)->isEnabled());
    EXPECT_FALSE(Button(TracePane::kMoveUp)->isEnabled());  // a direction keeps the order

    // No control of the pane has a prompt of its own.
    ::SetStatusText(QStringLiteral("something"));
    MoveMouseOver(Pane());
    EXPECT_EQ(Status(), "Ready");

    view->SetMode(ManualPick);
    EXPECT_FALSE(Pane()->isVisible());
}

TEST_F(TraceViewTest, RefusedClicksAddNothing)
{
    struct Case {
        const char* name;
        PixelPoint pixel;
        bool axes;
        const char* status;
    };
    const Case cases[] = {
        {"off the curve", {150, 10}, true, "SNAP failed; point is not on a line?"},
        {"no axes", {40, CurveY(40)}, false, "Axis not set"},
    };
    view = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->data.axisSet = c.axes;
        view->LeftUpTraceCurve(c.pixel);
        EXPECT_TRUE(view->data.tracePoints.empty());
        EXPECT_EQ(Status(), c.status);
        EXPECT_FALSE(Doc()->model.undo);
    }
}

TEST_F(TraceViewTest, ARestartWhileTracingLeavesOnlyTheNewTracesReport)
{
    view = Open();
    view->LeftUpTraceCurve({40, CurveY(40)});
    view->LeftUpTraceCurve({150, CurveY(150)});
    // No event is taken between the clicks: whatever the first worker reports is stale.
    view->LeftUpTraceCurve({270, CurveY(270)});
    ASSERT_TRUE(Settle());
    WaitFor([] { return false; }, 100);  // any stale call still queued is taken too
    EXPECT_FALSE(view->TraceWorkerBusy());
    ExpectPathJoinsTheAnchors();
    EXPECT_EQ(view->data.tracePoints.size(), 3u);
}

TEST_F(TraceViewTest, EveryChangeOfAnchorsOrSettingsRestarts)
{
    struct Case {
        const char* name;
        std::function<void()> act;
        size_t anchors;
        const char* status;  // right after the change
    };
    const Case cases[] = {
        {"window size typed", [this] { view->Controls()->windowSizeEdit->setText("7"); }, 2,
         "Scanning for points"},
        {"direction", [this] { Pane()->Direction()->setCurrentIndex(int(TraceDirection::DecreasingX)); }, 2,
         "Scanning for points"},
        {"nudge", [this] { view->MoveTraceSelection(0, 1); }, 2, "Scanning for points"},
        {"delete", [this] { Button(TracePane::kDelete)->click(); }, 1, "Click for a second point on the curve"},
    };
    view = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->data.tracePoints.clear();
        Pane()->Direction()->setCurrentIndex(int(TraceDirection::IncreasingX));
        TraceTwoAnchors();
        c.act();
        EXPECT_EQ(view->data.tracePoints.size(), c.anchors);
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(view->TraceWorkerBusy(), c.anchors >= 2);
        if (c.anchors >= 2) {
            ASSERT_TRUE(Settle());
            ExpectPathJoinsTheAnchors();
        } else {
            EXPECT_TRUE(view->data.tracePath.empty());
        }
    }
}

TEST_F(TraceViewTest, ANudgeMovesTheSelectedAnchorAndSays)
{
    view = Open();
    TraceTwoAnchors();
    const TracePoint last = view->data.tracePoints[1];  // the selected one
    ASSERT_EQ(last.selected, 1);
    view->MoveTraceSelection(-1, 0);
    EXPECT_EQ(view->data.tracePoints[1].px, last.px - 1);
    EXPECT_EQ(view->data.tracePoints[1].X, last.px - 1);
    EXPECT_EQ(UndoText(), "Undo move selected trace point(s)\tCtrl+Z");
    // "Point adjusted" is shown, then the restart's own status.
    EXPECT_EQ(Status(), "Scanning for points");
}

TEST_F(TraceViewTest, AcceptTurnsThePathIntoPointsUndoably)
{
    view = Open();
    for (bool emptySet : {true, false}) {
        SCOPED_TRACE(emptySet ? "empty current set" : "current set holds points");
        if (!emptySet) view->data.dataSets.AddPoint(1, 1, 1, 1);
        TraceTwoAnchors();
        const TracePath path = view->data.tracePath;
        const std::vector<TracePoint> anchors = view->data.tracePoints;
        Button(TracePane::kAccept)->click();

        EXPECT_EQ(view->data.mode, ManualPick);
        EXPECT_FALSE(Pane()->isVisible());
        EXPECT_TRUE(view->data.tracePoints.empty());
        ASSERT_EQ(view->data.dataSets.SetCount(), emptySet ? 1 : 2);
        const DataSet& set = view->data.dataSets.Current();
        ASSERT_EQ(set.Count(), static_cast<int>(path.size()));
        EXPECT_EQ(set.points.front().px, path.front().x);
        EXPECT_EQ(set.points.back().py, path.back().y);
        EXPECT_EQ(Help(), "Curve points accepted. Click in the plot to add points to the collection. Use right mouse "
                          "button to select data, Del to delete selected data.");
        EXPECT_EQ(UndoText(), "Undo Accept traced curve\tCtrl+Z");

        Frame()->ExecuteCommand(ID_EDIT_UNDO);
        EXPECT_EQ(view->data.mode, TraceCurve);
        EXPECT_EQ(view->data.tracePoints.size(), anchors.size());
        EXPECT_EQ(view->data.dataSets.SetCount(), 1);
        EXPECT_EQ(view->data.dataSets.Current().Count(), emptySet ? 0 : 1);
        ASSERT_TRUE(Settle());  // the restored anchors trace again
        EXPECT_EQ(view->data.tracePath, path);
        view->data.tracePoints.clear();
    }
}

TEST_F(TraceViewTest, PathIsDrawnOnlyWhileNoWorkerRuns)
{
    view = Open();
    TraceTwoAnchors();
    const AppSettings& s = app->settings;
    const int S = std::max(s.Symbolsize, 1);
    // A cross arm off the curve where it runs level (x 78), two rows below the path.
    const TracePath& path = view->data.tracePath;
    const auto level = std::min_element(path.begin(), path.end(),
                                        [](PixelPoint a, PixelPoint b) { return std::abs(a.x - 78) < std::abs(b.x - 78); });
    ASSERT_LE(std::abs(level->x - 78), 3);
    const PixelPoint arm{level->x + 2, level->y + 2};
    const QColor mark(ColorrefRed(s.Markcolor), ColorrefGreen(s.Markcolor), ColorrefBlue(s.Markcolor));
    const QColor chosen(ColorrefRed(s.Selectedcolor), ColorrefGreen(s.Selectedcolor), ColorrefBlue(s.Selectedcolor));
    auto colorAt = [&](PixelPoint p) {
        view->ImageToClient(p);
        return view->grab().toImage().pixelColor(p.x, p.y);
    };
    const TracePoint first = view->data.tracePoints[0];
    const TracePoint last = view->data.tracePoints[1];  // the one clicked last, selected
    EXPECT_EQ(colorAt({last.px + S, last.py}), chosen);
    EXPECT_EQ(colorAt({first.px - S, first.py}), mark);
    EXPECT_EQ(colorAt(arm), mark);
    // The magnifier at the path's level stretch: a diagonal of the next path pixel's block.
    CZoomView* zoom = Frame()->zoomView();
    const PixelPoint centre = *level, next = *(level + 1);
    auto magnifiedPathShown = [&] {
        PixelPoint c = centre;
        view->ImageToClient(c);
        const QPoint q(c.x, c.y);
        view->UpdateZoomView(&q);
        const ZoomGeometry& g = zoom->Geometry();
        const QPoint block((next.x - centre.x + g.columns / 2) * g.level, (next.y - centre.y + g.rows / 2) * g.level);
        return zoom->Picture().pixelColor(block + QPoint(1, 1)) == mark;
    };
    EXPECT_TRUE(magnifiedPathShown());

    // A restart: until its report, the old path is not drawn, here or in the magnifier; the
    // anchors are.
    view->RestartTrace();
    ASSERT_TRUE(view->TraceWorkerBusy());
    EXPECT_NE(colorAt(arm), mark);
    EXPECT_EQ(colorAt({last.px + S, last.py}), chosen);
    EXPECT_FALSE(magnifiedPathShown());
    ASSERT_TRUE(Settle());
}

TEST_F(TraceViewTest, MovedPositionsWhileTracingTraceAgain)
{
    view = Open();
    view->LeftUpTraceCurve({40, CurveY(40)});
    view->LeftUpTraceCurve({250, CurveY(250)});
    ASSERT_TRUE(view->TraceWorkerBusy());
    Doc()->Crop({5, 0}, {kWidth, kHeight});  // the image and every position move by 5
    ASSERT_TRUE(Settle());
    WaitFor([] { return false; }, 100);
    ExpectPathJoinsTheAnchors();
}

// Reloading a cropped image empties the anchors: the pane's list and the path go with them,
// so nothing is shown or accepted that belongs to anchors no longer there.
TEST_F(TraceViewTest, ReloadingACroppedImageLeavesNoStaleAnchorsOrPath)
{
    view = Open();
    TraceTwoAnchors();
    Doc()->Crop({5, 0}, {kWidth, kHeight});
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Pane()->List()->count(), 2);
    Frame()->ExecuteCommand(ID_RELOAD_IMAGE);
    WaitFor([] { return false; }, 100);
    EXPECT_TRUE(view->data.tracePoints.empty());
    EXPECT_EQ(Pane()->List()->count(), 0);
    EXPECT_TRUE(view->data.tracePath.empty());
    EXPECT_FALSE(view->TraceWorkerBusy());
    EXPECT_FALSE(Button(TracePane::kAccept)->isEnabled());
}

TEST_F(TraceViewTest, ClosingMidTraceJoinsTheWorker)
{
    view = Open();
    view->LeftUpTraceCurve({40, CurveY(40)});
    view->LeftUpTraceCurve({250, CurveY(250)});
    ASSERT_TRUE(view->TraceWorkerBusy());
    Doc()->SetModifiedFlag(false);
    View()->GetParentFrame()->close();
    ASSERT_TRUE(WaitFor([&] { return WindowCount() == 0 && app->GetDocTemplate()->Documents().empty(); }));
    // A report queued for the closed window is never delivered (the sanitizers would see it).
    WaitFor([] { return false; }, 200);
}

}  // namespace

// The trace and match marks take any marker size and position without overflow (the sanitizers
// watch), and a traced position's cross keeps its diagonals however far its arms reach.
TEST_F(TraceViewTest, TraceAndMatchMarksTakeAnyMarkerSize)
{
    view = Open();
    TraceTwoAnchors();
    AppSettings& s = app->settings;
    s.Symbolsize = INT_MAX;
    s.Symbolthickness = INT_MAX;
    view->data.tracePoints.push_back({0, 0, INT_MAX, INT_MIN, 0});
    view->data.tracePath.push_back({INT_MIN, INT_MAX});
    view->repaint();

    // A cross far below whose diagonals never reach the image draws nothing there.
    s.Symbolthickness = 1;
    view->data.connect = 0;
    view->data.tracePath = {{150, 60}, {150, INT_MAX - 100}};
    const QColor mark(ColorrefRed(s.Markcolor), ColorrefGreen(s.Markcolor), ColorrefBlue(s.Markcolor));
    const QColor chosen(ColorrefRed(s.Selectedcolor), ColorrefGreen(s.Selectedcolor), ColorrefBlue(s.Selectedcolor));
    auto colorAt = [&](PixelPoint p) {
        view->ImageToClient(p);
        return view->grab().toImage().pixelColor(p.x, p.y);
    };
    for (PixelPoint arm : {PixelPoint{190, 100}, PixelPoint{110, 20}, PixelPoint{190, 20}, PixelPoint{110, 100}})
        EXPECT_EQ(colorAt(arm), mark) << arm.x << ", " << arm.y;
    const QImage shot = view->grab().toImage();
    int offDiagonals = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            PixelPoint c{x, y};
            view->ImageToClient(c);
            if (shot.pixelColor(c.x, c.y) == mark && std::abs(std::abs(x - 150) - std::abs(y - 60)) > 1) ++offDiagonals;
        }
    EXPECT_EQ(offDiagonals, 0);

    // The matches of a scan, drawn while the tolerance dialog is open.
    view->SetMode(ManualPick);
    view->matches = {{INT_MAX, INT_MIN, 0}, {150, 60, 0}};
    view->matchThreshold = 0;
    s.Symbolthickness = INT_MAX;
    view->repaint();
    s.Symbolsize = 10;
    s.Symbolthickness = 1;
    EXPECT_EQ(colorAt({140, 63}), chosen);
    EXPECT_EQ(colorAt({150, 70}), chosen);
    view->matchThreshold = -1;
}
