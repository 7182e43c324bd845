// The mouse road of the data modes in a window: picking with and without snap, selecting by
// click, Shift band and the right button, lost captures, the nudge, scan-window and snap keys,
// the background colour click, and what the window draws for it.

#include "appcore/commands/message_box.h"
#include "appcore/data/point_preview.h"
#include "ui/dialogs/bg_color_dlg.h"
#include "ui/framework/mdi_child.h"
#include "ui/panes/user_controls.h"
#include "ui/shell/zoom_view.h"
#include "document_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPushButton>
#include <QScrollBar>

#include <climits>
#include <deque>
#include <functional>

namespace {

class PickViewTest : public DocumentFixture {
protected:
    // A 300 x 200 white image (black square at 40..49, grey row 100), axes accepted with
    // X = px and Y = 200 - py, in ManualPick without snap.
    CKoptraView* Open(int w = 300, int h = 200)
    {
        EXPECT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"), w, h)));
        Frame()->resize(1000, 800);
        Frame()->show();
        View()->GetParentFrame()->showMaximized();
        WaitFor([] { return false; }, 50);
        CKoptraView* view = View();
        view->data.transform = {1, 0, 0, -1, 0, 200, 0, 0};
        view->data.axisSet = 1;
        view->UpdateSignificants();
        view->SetMode(ManualPick);
        view->Controls()->snapBox->setChecked(false);
        return view;
    }
    QPoint ClientOf(PixelPoint p) const
    {
        View()->ImageToClient(p);
        return {p.x, p.y};
    }
    void Mouse(QEvent::Type type, PixelPoint p, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPoint q = ClientOf(p);
        const bool move = type == QEvent::MouseMove;
        const bool held = View()->Dragging() || View()->RightState() != 0;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                         : move                             ? (held ? button : Qt::NoButton)
                                                                            : button;
        QMouseEvent event(type, QPointF(q), View()->mapToGlobal(QPointF(q)), move ? Qt::NoButton : button, buttons,
                          modifiers);
        QCoreApplication::sendEvent(View(), &event);
    }
    void Click(PixelPoint p, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonPress, p, button, modifiers);
        Mouse(QEvent::MouseButtonRelease, p, button, modifiers);
    }
    void Drag(PixelPoint from, PixelPoint to, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonPress, from, button, modifiers);
        Mouse(QEvent::MouseMove, to, button, modifiers);
        Mouse(QEvent::MouseButtonRelease, to, button, modifiers);
    }
    QString Status() const { return Frame()->MessageText(); }
    QString UndoText() const { return State(ID_EDIT_UNDO).Text().value_or(QString()); }
    const std::vector<DataPoint>& Points() const { return View()->data.dataSets.Current().points; }
    std::vector<int> Selected() const
    {
        std::vector<int> result;
        for (int i = 0; i < static_cast<int>(Points().size()); ++i)
            if (View()->data.dataSets.IsSelected(i)) result.push_back(i);
        return result;
    }
    int S() const { return app->settings.Symbolsize; }
};

TEST_F(PickViewTest, PickAddsTheReleasePointSelectedWithUndo)
{
    CKoptraView* view = Open();
    int changes = 0;
    QObject::connect(view, &CKoptraView::dataSetsChanged, [&changes] { ++changes; });

    Mouse(QEvent::MouseButtonPress, {120, 80});
    EXPECT_EQ(Status(), QStringLiteral("Adding data point..."));
    EXPECT_TRUE(view->Dragging());
    EXPECT_TRUE(view->ScrollTimerRunning());
    Mouse(QEvent::MouseMove, {125, 82});
    EXPECT_EQ(view->DragStart(), (PixelPoint{125, 82}));
    Mouse(QEvent::MouseButtonRelease, {125, 82});
    EXPECT_FALSE(view->Dragging());
    EXPECT_FALSE(view->ScrollTimerRunning());
    EXPECT_EQ(Status(), QStringLiteral("Data point added"));
    ASSERT_EQ(Points().size(), 1u);
    EXPECT_EQ(Points()[0], (DataPoint{125, 82, 125, 118}));
    EXPECT_EQ(Selected(), std::vector<int>{0});
    EXPECT_GT(changes, 0);
    EXPECT_EQ(UndoText(), QStringLiteral("Undo pick\tCtrl+Z"));

    // The next pick is the only one selected; a release outside the image adds that pixel.
    Mouse(QEvent::MouseButtonPress, {200, 150});
    Mouse(QEvent::MouseButtonRelease, {320, 150});
    ASSERT_EQ(Points().size(), 2u);
    EXPECT_EQ(Points()[1].px, 320);
    EXPECT_EQ(Selected(), std::vector<int>{1});

    ASSERT_TRUE(Frame()->ExecuteCommand(ID_EDIT_UNDO));
    EXPECT_EQ(Points().size(), 1u);

    // Outside the image nothing starts; without accepted axes a click does nothing at all.
    const int beeps = view->BeepCount();
    Mouse(QEvent::MouseButtonPress, {310, 50});
    EXPECT_EQ(Status(), QStringLiteral("Outside image"));
    EXPECT_EQ(view->BeepCount(), beeps + 1);
    EXPECT_FALSE(view->Dragging());
    view->data.axisSet = 0;
    Click({60, 60});
    EXPECT_EQ(Points().size(), 1u);
    EXPECT_FALSE(view->Dragging());
}

// Each mouse move of a drag renders the magnifier once, whatever the drag does.
TEST_F(PickViewTest, DragMovesRenderTheMagnifierOnce)
{
    struct Case {
        const char* name;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"pick", Qt::LeftButton, Qt::NoModifier},
        {"shift band", Qt::LeftButton, Qt::ShiftModifier},
        {"right band", Qt::RightButton, Qt::NoModifier},
    };
    CKoptraView* view = Open();
    view->data.dataSets.AddPoint(200, 150, 200, 50);
    view->DataSetsChanged();
    const CZoomView* zoom = Frame()->zoomView();
    QPoint cursor;
    view->cursorPosition = [&cursor] { return cursor; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cursor = ClientOf({100, 60});
        Mouse(QEvent::MouseButtonPress, {100, 60}, c.button, c.modifiers);
        cursor = ClientOf({120, 80});
        const int before = zoom->RenderCount();
        Mouse(QEvent::MouseMove, {120, 80}, c.button, c.modifiers);
        EXPECT_EQ(zoom->RenderCount(), before + 1);
        Mouse(QEvent::MouseButtonRelease, {120, 80}, c.button, c.modifiers);
    }
}

TEST_F(PickViewTest, SnapMovesThePointOntoTheStrokeOrSaysItFailed)
{
    CKoptraView* view = Open();
    view->Controls()->windowSizeEdit->setText(QStringLiteral("10"));
    struct Case {
        bool snap;
        PixelPoint click;
        bool snapped;  // lands inside the black square
        const char* status;
        bool beep;
    };
    const Case cases[] = {
        {false, {36, 44}, false, "Data point added", false},
        {true, {36, 44}, true, "Data point added", false},
        {true, {200, 40}, false, "SNAP failed", true},  // no stroke within the window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        view->Controls()->snapBox->setChecked(c.snap);
        view->data.dataSets.EditCurrent().Clear();
        view->data.dataSets.Normalize();
        const int beeps = view->BeepCount();
        Click(c.click);
        EXPECT_EQ(Status(), QString::fromLatin1(c.status));
        EXPECT_EQ(view->BeepCount(), beeps + (c.beep ? 1 : 0));
        ASSERT_EQ(Points().size(), 1u);
        const DataPoint& p = Points()[0];
        if (c.snapped) {
            EXPECT_TRUE(p.px >= 40 && p.px < 50 && p.py >= 40 && p.py < 50) << p.px << "," << p.py;
        } else {
            EXPECT_EQ(p.px, c.click.x);
            EXPECT_EQ(p.py, c.click.y);
        }
        EXPECT_EQ(p.dx, p.px);  // the graph value follows the snapped pixel
        EXPECT_EQ(p.dy, 200 - p.py);
    }

    // A release at x = W (outside the image) fails the snap cleanly and keeps the pixel.
    view->data.dataSets.EditCurrent().Clear();
    view->data.dataSets.Normalize();
    Mouse(QEvent::MouseButtonPress, {250, 100});
    Mouse(QEvent::MouseButtonRelease, {300, 100});
    EXPECT_EQ(Status(), QStringLiteral("SNAP failed"));
    ASSERT_EQ(Points().size(), 1u);
    EXPECT_EQ(Points()[0].px, 300);
}

TEST_F(PickViewTest, LeftClickSelectsWithinSymbolSizeAndCtrlKeeps)
{
    CKoptraView* view = Open();
    view->data.dataSets.AddPoint(100, 100, 100, 100);
    view->data.dataSets.AddPoint(150, 100, 150, 100);
    view->data.dataSets.DeselectAll();

    Click({100 + S() - 1, 100 - S() + 1});
    EXPECT_EQ(Status(), QStringLiteral("Selected one data point"));
    EXPECT_EQ(Points().size(), 2u);
    EXPECT_EQ(Selected(), std::vector<int>{0});
    EXPECT_FALSE(view->Dragging());

    Click({150, 101}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1}));
    Click({150, 99});
    EXPECT_EQ(Selected(), std::vector<int>{1});

    // Exactly S away is no hit: the click picks a new point.
    Click({150 + S(), 100});
    EXPECT_EQ(Status(), QStringLiteral("Data point added"));
    ASSERT_EQ(Points().size(), 3u);
    EXPECT_EQ(Selected(), std::vector<int>{2});
}

TEST_F(PickViewTest, ShiftBandSelectsAndTheNextClickPicks)
{
    CKoptraView* view = Open();
    const int beeps = view->BeepCount();
    Mouse(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(Status(), QStringLiteral("Nothing to select..."));
    EXPECT_EQ(view->BeepCount(), beeps + 1);
    EXPECT_FALSE(view->Dragging());

    for (PixelPoint p : {PixelPoint{60, 60}, PixelPoint{80, 70}, PixelPoint{200, 150}}) view->data.dataSets.AddPoint(p.x, p.y, 0, 0);
    view->data.dataSets.DeselectAll();
    // Dragged up and left; the edges count.
    Mouse(QEvent::MouseButtonPress, {80, 70}, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(Status(), QStringLiteral("Selecting..."));
    EXPECT_TRUE(view->Banding());
    Mouse(QEvent::MouseMove, {60, 60});
    EXPECT_EQ(view->DragEnd(), (PixelPoint{60, 60}));
    Mouse(QEvent::MouseButtonRelease, {60, 60});
    EXPECT_FALSE(view->Banding());
    EXPECT_FALSE(view->Dragging());
    EXPECT_EQ(Status(), QStringLiteral("2 data points selected"));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1}));

    // Ctrl keeps the selection and counts only what lies inside.
    Drag({190, 140}, {210, 160}, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(Status(), QStringLiteral("Single data point selected"));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2}));

    Click({120, 120});
    EXPECT_EQ(Status(), QStringLiteral("Data point added"));
    EXPECT_EQ(Points().size(), 4u);
}

TEST_F(PickViewTest, TraceAnchorsAreSelectedByClickAndBand)
{
    CKoptraView* view = Open();
    view->SetMode(TraceCurve);
    Mouse(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(Status(), QStringLiteral("Nothing to select..."));
    view->data.tracePoints = {{10, 190, 10, 10, 0}, {30, 170, 30, 30, 1}};
    Click({11, 11});
    EXPECT_EQ(Status(), QStringLiteral("Selected one data point"));
    EXPECT_EQ(view->data.tracePoints[0].selected, 1);
    EXPECT_EQ(view->data.tracePoints[1].selected, 0);
    Drag({0, 0}, {40, 40}, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(Status(), QStringLiteral("2 trace points selected"));
    // A click off every anchor clears them and goes on to the trace hook.
    Mouse(QEvent::MouseButtonPress, {100, 150});
    EXPECT_EQ(Status(), QStringLiteral("Adding point on curve..."));
    EXPECT_EQ(view->data.tracePoints[0].selected + view->data.tracePoints[1].selected, 0);
    Mouse(QEvent::MouseButtonRelease, {100, 150});
    EXPECT_FALSE(view->Dragging());
    EXPECT_TRUE(Points().empty());
}

TEST_F(PickViewTest, RightButtonRefusals)
{
    CKoptraView* view = Open();
    struct Case {
        int mode;
        bool withPoint;
        PixelPoint at;
        const char* status;
    };
    const Case cases[] = {
        {SetAxes, true, {50, 50}, "To select data, go one of the data modes first"},
        {ManualPick, false, {50, 50}, "There is no data to select"},
        {ViewMode::ScanForSymbols, false, {50, 50}, "There is no data to select"},
        {TraceCurve, true, {50, 50}, "There are not trace points to select"},
        {ManualPick, true, {305, 50}, "Outside image..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        view->data.dataSets.EditCurrent().Clear();
        if (c.withPoint) view->data.dataSets.AddPoint(70, 70, 0, 0);
        view->data.dataSets.Normalize();
        view->SetMode(c.mode);
        const int beeps = view->BeepCount();
        Mouse(QEvent::MouseButtonPress, c.at, Qt::RightButton);
        EXPECT_EQ(Status(), QString::fromLatin1(c.status));
        EXPECT_EQ(view->BeepCount(), beeps + 1);
        EXPECT_EQ(view->RightState(), 0);
        Mouse(QEvent::MouseButtonRelease, c.at, Qt::RightButton);
    }
    // A right press during a left drag is ignored.
    view->SetMode(ManualPick);
    Mouse(QEvent::MouseButtonPress, {100, 100});
    Mouse(QEvent::MouseButtonPress, {100, 100}, Qt::RightButton);
    EXPECT_EQ(view->RightState(), 0);
    EXPECT_EQ(Status(), QStringLiteral("Adding data point..."));
}

TEST_F(PickViewTest, RightClickAndBand)
{
    CKoptraView* view = Open();
    view->data.dataSets.AddPoint(100, 100, 0, 0);
    view->data.dataSets.AddPoint(130, 100, 0, 0);
    const int r = S() + 5;

    // The right radius is S + 5, strict.
    Mouse(QEvent::MouseButtonPress, {100 + r - 1, 100}, Qt::RightButton);
    EXPECT_EQ(Status(), QStringLiteral("Selecting..."));
    EXPECT_EQ(view->RightState(), 1);
    Mouse(QEvent::MouseButtonRelease, {100 + r - 1, 100}, Qt::RightButton);
    EXPECT_EQ(Status(), QStringLiteral("One data point selected"));
    EXPECT_EQ(Selected(), std::vector<int>{0});
    EXPECT_EQ(view->RightState(), 0);

    const int beeps = view->BeepCount();
    Click({100 - r, 100}, Qt::RightButton, Qt::ControlModifier);
    EXPECT_EQ(Status(), QStringLiteral("You did not select anything"));
    EXPECT_EQ(view->BeepCount(), beeps + 1);
    EXPECT_EQ(Selected(), std::vector<int>{0});
    Click({100 - r, 100}, Qt::RightButton);
    EXPECT_EQ(Status(), QStringLiteral("Selection cleared"));
    EXPECT_TRUE(Selected().empty());

    // Moving exactly 5 pixels keeps it a click; 6 make a band.
    Mouse(QEvent::MouseButtonPress, {130, 100}, Qt::RightButton);
    Mouse(QEvent::MouseMove, {135, 95}, Qt::RightButton);
    EXPECT_EQ(view->RightState(), 1);
    Mouse(QEvent::MouseButtonRelease, {135, 95}, Qt::RightButton);
    EXPECT_EQ(Status(), QStringLiteral("One data point selected"));
    EXPECT_EQ(Selected(), std::vector<int>{1});
    Mouse(QEvent::MouseButtonPress, {90, 90}, Qt::RightButton);
    Mouse(QEvent::MouseMove, {96, 90}, Qt::RightButton);
    EXPECT_EQ(view->RightState(), 2);
    Mouse(QEvent::MouseMove, {140, 110}, Qt::RightButton);
    Mouse(QEvent::MouseButtonRelease, {140, 110}, Qt::RightButton);
    EXPECT_EQ(Status(), QStringLiteral("2 data points selected"));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1}));
    EXPECT_FALSE(view->ScrollTimerRunning());
}

// The right button is ignored during a left action, and the left one during a right
// selection: a left click then must neither add a point nor move the band's corner.
TEST_F(PickViewTest, ALeftPressDuringARightBandIsIgnored)
{
    CKoptraView* view = Open();
    view->data.dataSets.AddPoint(100, 100, 0, 0);
    view->data.dataSets.AddPoint(130, 100, 0, 0);
    Mouse(QEvent::MouseButtonPress, {90, 90}, Qt::RightButton);
    Mouse(QEvent::MouseMove, {140, 110}, Qt::RightButton);
    ASSERT_EQ(view->RightState(), 2);
    Click({60, 160});
    EXPECT_EQ(Points().size(), 2u);
    EXPECT_FALSE(view->Dragging());
    EXPECT_EQ(view->RightState(), 2);
    EXPECT_TRUE(view->ScrollTimerRunning());
    Mouse(QEvent::MouseButtonRelease, {140, 110}, Qt::RightButton);
    EXPECT_EQ(Status(), QStringLiteral("2 data points selected"));
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1}));
}

TEST_F(PickViewTest, RightBandScrollsTheImageLikeALeftDrag)
{
    CKoptraView* view = Open(3000, 2500);
    app->settings.Scroll = 300;
    view->data.dataSets.AddPoint(10, 10, 0, 0);
    const ViewLayout& l = view->Layout();
    ASSERT_GT(l.scrollRangeH, 0);
    QPoint cursor(l.imageOrigin.x + 5, l.imageOrigin.y + 5);
    view->cursorPosition = [&cursor] { return cursor; };
    Mouse(QEvent::MouseButtonPress, {20, 20}, Qt::RightButton);
    ASSERT_EQ(view->RightState(), 1);
    EXPECT_TRUE(view->ScrollTimerRunning());
    cursor = QPoint(l.imageOrigin.x + l.shownWidth + 4, l.imageOrigin.y + 5);
    view->OnTimer();
    EXPECT_EQ(view->Scroll().h, 300);
    EXPECT_EQ(view->Scroll().v, 0);
    view->OnCaptureChanged();
    EXPECT_FALSE(view->ScrollTimerRunning());
    view->OnTimer();
    EXPECT_EQ(view->Scroll().h, 300);
}

TEST_F(PickViewTest, LostCaptureCancelsPickAndSelection)
{
    CKoptraView* view = Open();
    Mouse(QEvent::MouseButtonPress, {100, 100});
    QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(view, &focusOut);
    EXPECT_EQ(Status(), QStringLiteral("Action canceled..."));
    EXPECT_FALSE(view->Dragging());
    EXPECT_FALSE(view->ScrollTimerRunning());
    Mouse(QEvent::MouseButtonRelease, {100, 100});
    EXPECT_TRUE(Points().empty());

    view->data.dataSets.AddPoint(100, 100, 0, 0);
    Mouse(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::ShiftModifier);
    view->OnCaptureChanged();
    EXPECT_FALSE(view->Banding());
    EXPECT_EQ(Status(), QStringLiteral("Action canceled..."));

    Mouse(QEvent::MouseButtonPress, {50, 50}, Qt::RightButton);
    Mouse(QEvent::MouseMove, {150, 150}, Qt::RightButton);
    ASSERT_EQ(view->RightState(), 2);
    view->OnCaptureChanged();
    EXPECT_EQ(Status(), QStringLiteral("Selection canceled..."));
    EXPECT_EQ(view->RightState(), 0);
    EXPECT_FALSE(view->ScrollTimerRunning());
    Mouse(QEvent::MouseButtonRelease, {150, 150}, Qt::RightButton);
    EXPECT_EQ(Selected(), std::vector<int>{0});  // unchanged by the canceled band
}

TEST_F(PickViewTest, NudgeKeys)
{
    CKoptraView* view = Open();
    EXPECT_FALSE(State(ID_MOVE_LEFT).IsEnabled());
    view->data.dataSets.AddPoint(100, 100, 100, 100);
    view->data.dataSets.AddPoint(120, 100, 120, 100);
    view->data.dataSets.DeselectAll();
    view->data.dataSets.Select(0);
    ASSERT_TRUE(State(ID_MOVE_LEFT).IsEnabled());
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_MOVE_RIGHT));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_MOVE_UP));
    EXPECT_EQ(Status(), QStringLiteral("Point adjusted"));
    EXPECT_EQ(Points()[0], (DataPoint{101, 99, 101, 101}));
    EXPECT_EQ(Points()[1].px, 120);
    view->data.dataSets.Select(1);
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_MOVE_LEFT));
    EXPECT_EQ(Status(), QStringLiteral("Points adjusted"));
    EXPECT_EQ(Points()[0].px, 100);
    EXPECT_EQ(Points()[1].px, 119);
    EXPECT_EQ(UndoText(), QStringLiteral("Undo move selection\tCtrl+Z"));

    // Nothing selected: a beep, and the record pushed for the move is gone again.
    view->data.dataSets.DeselectAll();
    EXPECT_FALSE(State(ID_MOVE_DOWN).IsEnabled());
    const int beeps = view->BeepCount();
    view->OnMoveSelection(0, 1);
    EXPECT_EQ(Status(), QStringLiteral("No data points selected"));
    EXPECT_EQ(view->BeepCount(), beeps + 1);
    EXPECT_EQ(Doc()->model.undo, nullptr);
    EXPECT_EQ(Points()[0].py, 99);
    EXPECT_EQ(Selected(), std::vector<int>{});
}

TEST_F(PickViewTest, ScanWindowAndSnapKeys)
{
    CKoptraView* view = Open();
    CUserControls* panel = view->Controls();
    auto size = [panel] { return panel->windowSizeEdit->text(); };
    panel->windowSizeEdit->setText(QStringLiteral("20"));

    // ManualPick without snap: both keys do nothing.
    view->OnGrowScanWindow();
    view->OnShrinkScanWindow();
    EXPECT_EQ(size(), QStringLiteral("20"));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_TOGGLE_SNAP));
    EXPECT_EQ(Status(), QStringLiteral("Snap on"));
    EXPECT_TRUE(panel->snapBox->isChecked());
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_GROW_SCAN_WINDOW));
    EXPECT_EQ(size(), QStringLiteral("21"));
    // The restart that follows is the tracer's business; ManualPick keeps its help.
    EXPECT_TRUE(panel->HelpText().startsWith(QStringLiteral("Click in the plot to add points"))) << panel->HelpText().toStdString();
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_SHRINK_SCAN_WINDOW));
    EXPECT_EQ(size(), QStringLiteral("20"));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_TOGGLE_SNAP));
    EXPECT_EQ(Status(), QStringLiteral("Snap off"));

    // At the limits nothing happens.
    view->SetMode(TraceCurve);
    panel->windowSizeEdit->setText(QStringLiteral("50"));
    view->OnGrowScanWindow();
    EXPECT_EQ(size(), QStringLiteral("50"));
    panel->windowSizeEdit->setText(QStringLiteral("1"));
    view->OnShrinkScanWindow();
    EXPECT_EQ(size(), QStringLiteral("1"));
    view->OnGrowScanWindow();
    EXPECT_EQ(size(), QStringLiteral("2"));

    // Snap switches only in ManualPick.
    view->OnToggleSnap();
    EXPECT_FALSE(panel->snapBox->isChecked());
}

TEST_F(PickViewTest, PickBackgroundColorFromTheImage)
{
    CKoptraView* view = Open();
    // Each run of the colour dialog records its preset colour and gives the next answer.
    std::vector<Colorref> presets;
    std::deque<int> answers = {CBgColorDlg::kPickResult};
    ui.dialogScript = [&](QDialog& dialog) {
        auto* bg = dynamic_cast<CBgColorDlg*>(&dialog);
        if (!bg) return IDOK;
        presets.push_back(bg->color);
        const int answer = answers.empty() ? IDCANCEL : answers.front();
        if (!answers.empty()) answers.pop_front();
        if (answer != IDOK) return answer;
        bg->accept();
        return IDOK;
    };
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_BACKGROUND_COLOR));
    EXPECT_EQ(view->data.mode, PickBackgroundColor);
    EXPECT_TRUE(view->Dragging());
    EXPECT_FALSE(view->Controls()->isEnabled());

    // A click beside the image ends the pick.
    const int beeps = view->BeepCount();
    Click({310, 50});
    EXPECT_EQ(Status(), QStringLiteral("You did not click in the image"));
    EXPECT_EQ(view->BeepCount(), beeps + 1);
    EXPECT_EQ(view->data.mode, ManualPick);
    EXPECT_TRUE(view->Controls()->isEnabled());
    EXPECT_FALSE(view->Dragging());
    EXPECT_TRUE(Points().empty());

    // Pick again, then OK with the black of the square.
    answers = {CBgColorDlg::kPickResult, IDOK};
    view->BeginPickBackgroundColor();
    Click({150, 100});  // the grey row
    EXPECT_EQ(Status(), QStringLiteral("CLICK IN THE IMAGE TO SPECIFY THE NEW BACKGROUND COLOR"));
    EXPECT_EQ(view->data.mode, PickBackgroundColor);
    Click({45, 45});
    EXPECT_EQ(Status(), QStringLiteral("New background color set"));
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[1], MakeColorref(128, 128, 128));
    EXPECT_EQ(presets[2], MakeColorref(0, 0, 0));
    EXPECT_EQ(Doc()->model.bgColor, MakeColorref(0, 0, 0));
    EXPECT_EQ(view->data.mode, ManualPick);
    EXPECT_TRUE(Points().empty());

    // Losing the mouse cancels the pick; so does a mode change.
    view->BeginPickBackgroundColor();
    view->OnCaptureChanged();
    EXPECT_EQ(Status(), QStringLiteral("Color picking canceled"));
    EXPECT_EQ(view->data.mode, ManualPick);
    EXPECT_TRUE(view->Controls()->isEnabled());
    view->BeginPickBackgroundColor();
    view->SetMode(CropImage);
    EXPECT_FALSE(view->Dragging());
    EXPECT_TRUE(view->Controls()->isEnabled());
    EXPECT_EQ(view->data.mode, CropImage);

    // The colour command during a pick, answered with Pick again, still returns to the mode
    // before the first pick.
    view->SetMode(ManualPick);
    answers = {CBgColorDlg::kPickResult};
    view->BeginPickBackgroundColor();
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_BACKGROUND_COLOR));
    EXPECT_EQ(view->data.mode, PickBackgroundColor);
    Click({310, 50});
    EXPECT_EQ(view->data.mode, ManualPick);
}

// Undo during the pick ends it first: the panel comes back and the record's mode holds.
// Records taken during the pick hold the mode the pick returns to, not the pick's own.
TEST_F(PickViewTest, UndoAndRecordsDuringTheBackgroundPick)
{
    CKoptraView* view = Open();
    Click({120, 80});
    ASSERT_EQ(Points().size(), 1u);
    view->BeginPickBackgroundColor();
    ASSERT_FALSE(view->Controls()->isEnabled());
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_EDIT_UNDO));
    EXPECT_EQ(Status(), QStringLiteral("Undo complete"));
    EXPECT_TRUE(Points().empty());
    EXPECT_EQ(view->data.mode, ManualPick);
    EXPECT_FALSE(view->Dragging());
    EXPECT_TRUE(view->Controls()->isEnabled());

    // A nudge of the selection during a pick, undone after it: ManualPick, axes kept.
    Click({120, 80});
    view->BeginPickBackgroundColor();
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_MOVE_RIGHT));
    ASSERT_EQ(Points()[0].px, 121);
    Click({310, 50});  // beside the image: the pick ends
    ASSERT_EQ(view->data.mode, ManualPick);
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_EDIT_UNDO));
    EXPECT_EQ(Points()[0].px, 120);
    EXPECT_EQ(view->data.mode, ManualPick);
    EXPECT_EQ(view->data.axisSet, 1);
    EXPECT_TRUE(view->Controls()->isEnabled());
}

// Collects the client region of every paint a widget receives while on.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    bool on = true;
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (on && event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

// A pick repaints only around the marks it changes: the point that loses its selection at the
// press, the placing mark while it moves, the new point and its connect line at the release.
// After each step, every pixel of the image area that looks different lies in what that step
// repainted.
TEST_F(PickViewTest, APickRepaintsOnlyWhatChanges)
{
    CKoptraView* view = Open();
    view->data.connect = 1;
    Click({100, 60});
    Click({200, 60});
    WaitFor([] { return false; }, 50);
    // The image area; the panel beside it repaints by itself.
    const ViewLayout& layout = view->Layout();
    const QRect shown(layout.imageOrigin.x, layout.imageOrigin.y, layout.shownWidth, layout.shownHeight);
    PaintRecorder recorder(view);
    recorder.on = false;
    QImage shot = view->grab().toImage();
    QRegion everything;
    auto step = [&](QEvent::Type type, PixelPoint at) {
        recorder.painted = QRegion();
        recorder.on = true;
        Mouse(type, at);
        WaitFor([] { return false; }, 20);
        recorder.on = false;
        const QImage next = view->grab().toImage();
        int changed = 0, outside = 0;
        for (int y = shown.top(); y <= shown.bottom(); ++y)
            for (int x = shown.left(); x <= shown.right(); ++x)
                if (shot.pixel(x, y) != next.pixel(x, y)) {
                    ++changed;
                    outside += !recorder.painted.contains(QPoint(x, y));
                }
        EXPECT_GT(changed, 0) << type;
        EXPECT_EQ(outside, 0) << type;
        everything += recorder.painted;
        shot = next;
    };
    step(QEvent::MouseButtonPress, {150, 120});
    step(QEvent::MouseMove, {156, 124});
    step(QEvent::MouseButtonRelease, {161, 128});  // away from the placing mark
    ASSERT_EQ(Points().size(), 3u);
    // The old selection, the new point and the line between them, not the window.
    const QRect reach = QRect(ClientOf({150 - 10, 60 - 10}), ClientOf({200 + 10, 128 + 10}));
    const QRect repainted = everything.boundingRect();
    EXPECT_TRUE(reach.contains(repainted)) << repainted.x() << "," << repainted.y() << " " << repainted.width() << "x"
                                           << repainted.height();
}

// Changes of the points and of their selection repaint the image area only, and the focus
// leaving the window for a dialog and coming back repaints nothing: on a large window the
// picture and the scroll bars beside it cost more to paint than the command.
TEST_F(PickViewTest, PointChangesAndFocusLeaveTheRestOfTheWindowUnpainted)
{
    CKoptraView* view = Open(3000, 2000);
    ASSERT_TRUE(view->HorizontalBar()->isVisible() && view->VerticalBar()->isVisible());
    QWidget* elsewhere = view->Controls()->snapBox;  // where the focus goes and comes back from
    PaintRecorder horizontal(view->HorizontalBar()), vertical(view->VerticalBar()), window(view);
    const struct {
        const char* name;
        bool repaintsPicture;
        std::function<void()> act;
    } steps[] = {
        {"pick", true, [&] { Click({120, 80}); }},
        {"band", true, [&] {
             Mouse(QEvent::MouseButtonPress, {100, 60}, Qt::RightButton);
             Mouse(QEvent::MouseMove, {140, 100}, Qt::RightButton);
             Mouse(QEvent::MouseButtonRelease, {140, 100}, Qt::RightButton);
         }},
        {"delete", true, [&] { ASSERT_TRUE(Frame()->ExecuteCommand(ID_CLEAR_SELECTED)); }},
        {"undo", true, [&] { ASSERT_TRUE(Frame()->ExecuteCommand(ID_EDIT_UNDO)); }},
        {"select all", true, [&] { ASSERT_TRUE(Frame()->ExecuteCommand(ID_SELECT_ALL)); }},
        {"focus away and back", false, [&] {
             view->setFocus();
             elsewhere->setFocus();
             view->setFocus();
             ASSERT_TRUE(view->hasFocus());
         }},
    };
    for (const auto& step : steps) {
        WaitFor([] { return false; }, 20);
        for (PaintRecorder* r : {&horizontal, &vertical, &window}) r->painted = QRegion();
        step.act();
        WaitFor([] { return false; }, 20);
        EXPECT_EQ(window.painted.intersects(view->ShownArea()), step.repaintsPicture) << step.name;
        EXPECT_TRUE(horizontal.painted.isEmpty()) << step.name;
        EXPECT_TRUE(vertical.painted.isEmpty()) << step.name;
    }
    EXPECT_EQ(Points().size(), 1u);
}

// One curve of three graph values.
class FakePreview : public IPointPreview {
public:
    int GetCurveCount() const override { return 1; }
    void GetCurve(int, std::vector<double>& xs, std::vector<double>& ys) const override
    {
        xs = {60, 160, 260};
        ys = {40, 40, 40};
    }
};

TEST_F(PickViewTest, ScreenshotOfPointsLinesBandAndPreview)
{
    CKoptraView* view = Open();
    app->settings.Symbolthickness = 1;
    view->data.connect = 1;
    view->data.dataSets.AddPoint(100, 60, 0, 0);
    view->data.dataSets.AddPoint(200, 60, 0, 0);
    view->data.dataSets.AddPoint(200, 1 << 30, 0, 0);  // far below the image: drawn as far as it shows
    view->data.dataSets.DeselectAll();
    view->data.dataSets.Select(1);
    Mouse(QEvent::MouseButtonPress, {150, 150}, Qt::RightButton);
    Mouse(QEvent::MouseMove, {250, 180}, Qt::RightButton);
    ASSERT_EQ(view->RightState(), 2);
    const int conversions = view->DisplayConversions();
    for (int x = 250; x < 260; ++x) Mouse(QEvent::MouseMove, {x, 180}, Qt::RightButton);
    view->repaint();
    EXPECT_EQ(view->DisplayConversions(), conversions);  // moves repaint, never convert

    const QImage shot = view->grab().toImage();
    QDir().mkpath(QStringLiteral(KOPTRA_TEST_OUTPUT));
    ASSERT_TRUE(shot.save(QStringLiteral(KOPTRA_TEST_OUTPUT "/pick_points.png")));
    const QColor mark(255, 0, 0), selected(0, 192, 0), white(255, 255, 255);
    auto at = [&](int x, int y) { return shot.pixelColor(ClientOf({x, y})); };
    const int s = S();
    EXPECT_EQ(at(100 - s, 60 + 1), mark);
    EXPECT_EQ(at(100 + 1, 60 + s), mark);
    EXPECT_EQ(at(200 - s, 60 - 1), selected);
    EXPECT_EQ(at(200 + s, 60 + 1), selected);
    EXPECT_EQ(at(150, 60), mark);           // the connect line
    EXPECT_EQ(at(200, 120), mark);          // towards the far point
    EXPECT_EQ(at(100, 60 + s + 2), white);  // hollow squares, nothing around
    EXPECT_EQ(at(190, 150), QColor(0, 0, 0));  // the band inverts white
    EXPECT_EQ(at(150, 170), QColor(0, 0, 0));
    EXPECT_EQ(at(170, 170), white);            // inside the band untouched
    Mouse(QEvent::MouseButtonRelease, {259, 180}, Qt::RightButton);

    // The preview replaces points, lines and bands.
    FakePreview preview;
    view->pointPreview = &preview;
    Mouse(QEvent::MouseButtonPress, {150, 150}, Qt::RightButton);
    Mouse(QEvent::MouseMove, {250, 180}, Qt::RightButton);
    view->repaint();
    const QImage previewShot = view->grab().toImage();
    auto previewAt = [&](int x, int y) { return previewShot.pixelColor(ClientOf({x, y})); };
    const QColor blue(0, 0, 255);
    EXPECT_EQ(previewAt(60 - s, 160 + 1), blue);
    EXPECT_EQ(previewAt(110, 160), blue);
    EXPECT_EQ(previewAt(100 - s, 60 + 1), white);
    EXPECT_EQ(previewAt(150, 60), white);
    EXPECT_EQ(previewAt(190, 150), white);
    view->pointPreview = nullptr;
    view->OnCaptureChanged();

    // Points at the ends of the int range and a huge symbol size draw and hit-test without
    // overflow (the sanitizers watch), and a right click there still answers.
    view->data.dataSets.AddPoint(INT_MIN, INT_MIN, 0, 0);
    view->data.dataSets.AddPoint(INT_MAX, INT_MAX, 0, 0);
    view->repaint();
    app->settings.Symbolsize = INT_MAX;
    view->repaint();
    Click({10, 10}, Qt::RightButton);
    EXPECT_EQ(Status(), QStringLiteral("One data point selected"));
    // So do axis markers from a file at the ends of the range.
    view->data.markers.axisCount = 3;
    view->data.markers.pixX[0] = INT_MIN;
    view->data.markers.pixY[1] = INT_MAX;
    view->data.markers.pixX[2] = INT_MAX;
    view->data.markers.pixY[2] = INT_MIN;
    view->SetMode(SetAxes);
    view->repaint();
    app->settings.Symbolsize = 3;
    view->repaint();
}

}  // namespace
