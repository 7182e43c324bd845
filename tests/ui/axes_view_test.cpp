/*
 * Drives an axes window through the whole application: each test opens a generated image, sends
 * mouse events to the view in image coordinates, and checks the view's data, status text, help
 * text and undo entry. The view's modal dialogs never block, because SetUp hands every dialog to a
 * MarkerScript. The script fills each dialog from queued coordinates or fixed answers and records
 * what the dialog showed, such as enabled boxes and the angle text, for later checks. The tests
 * cover placing, modifying and deleting markers, accepting and clearing axes, refusing bad typed
 * values, cropping, cancelled drags, auto-scroll, the mode panel, undo records kept per window,
 * and a screenshot.
 */
#include "appcore/commands/message_box.h"
#include "ui/dialogs/accept_axes_dialog.h"
#include "ui/framework/mdi_child.h"
#include "ui/dialogs/marker_dialogs.h"
#include "ui/shell/never_show_dialog.h"
#include "ui/panes/user_controls.h"
#include "document_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <deque>

namespace {

// Answers the axes dialogs the way a user would type into them.
struct MarkerScript {
    // Each coordinate dialog takes the front pair, so pairs are used in click order; when the
    // queue is empty the dialog is cancelled, which the tests use to make a click place nothing.
    std::deque<std::pair<QString, QString>> coordinates;  // typed X and Y of each new marker
    bool acceptAxes = true;
    // kDeleteMarkerResult is passed on only when the dialog's delete button is enabled; otherwise
    // the script answers IDCANCEL, as a user could not press a disabled button.
    int modifyResult = IDOK;  // IDOK, kDeleteMarkerResult or IDCANCEL
    // A null string leaves that box as the dialog filled it, while an empty but non-null string
    // would clear it, so only the coordinates a test sets are retyped.
    QString modifyX, modifyY;
    int neverShowAnswer = IDOK;
    // Gets the angle text of every acceptance dialog in the order they opened, so its size counts
    // how often acceptance was offered.
    std::vector<QString> acceptAngles;
    // Each of these three vectors gets one entry per dialog of that kind, taken before the script
    // answers, so the tests read what the user would have found enabled.
    std::vector<std::pair<bool, bool>> modifyEnabled;  // X and Y boxes of each modify dialog
    std::vector<bool> deleteEnabled;
    std::vector<std::pair<bool, bool>> enterEnabled;

    // Answers by the dialog's dynamic type; any other dialog, such as a message box routed here,
    // gets IDOK.
    int Run(QDialog& dialog)
    {
        if (auto* d = dynamic_cast<CEnterCoordsDlg*>(&dialog)) {
            enterEnabled.push_back({d->xEdit->isEnabled(), d->yEdit->isEnabled()});
            if (coordinates.empty()) return IDCANCEL;
            d->xEdit->setText(coordinates.front().first);
            d->yEdit->setText(coordinates.front().second);
            coordinates.pop_front();
            // accept() runs the dialog's own check of the typed text; if the text is refused, the
            // result is not IDOK and the script reports IDCANCEL, so a bad value ends up as a
            // cancelled marker.
            d->accept();
            return d->result() == IDOK ? IDOK : IDCANCEL;
        }
        if (auto* d = dynamic_cast<CAcceptAxesDlg*>(&dialog)) {
            acceptAngles.push_back(d->angle->text());
            if (!acceptAxes) return IDCANCEL;
            d->accept();
            return d->result() == IDOK ? IDOK : IDCANCEL;
        }
        if (auto* d = dynamic_cast<CModifyMarkerDlg*>(&dialog)) {
            modifyEnabled.push_back({d->xEdit->isEnabled(), d->yEdit->isEnabled()});
            deleteEnabled.push_back(d->deleteButton->isEnabled());
            // A delete request on a marker whose delete button is disabled becomes a cancel, which
            // is why such a click reports "Modify marker canceled".
            if (modifyResult == kDeleteMarkerResult) return d->deleteButton->isEnabled() ? kDeleteMarkerResult : IDCANCEL;
            if (modifyResult != IDOK) return IDCANCEL;
            if (!modifyX.isNull()) d->xEdit->setText(modifyX);
            if (!modifyY.isNull()) d->yEdit->setText(modifyY);
            d->accept();
            return d->result() == IDOK ? IDOK : IDCANCEL;
        }
        // The confirmation before clearing accepted axes; a test sets this answer to allow or
        // refuse the clearing.
        if (dynamic_cast<CNeverShowDialog*>(&dialog)) return neverShowAnswer;
        return IDOK;
    }
};

class AxesViewTest : public DocumentFixture {
protected:
    MarkerScript script;

    void SetUp() override
    {
        DocumentFixture::SetUp();
        // Set after the base SetUp, so that SetUp's own hook is replaced; the script is a fixture
        // member and so lives as long as the hook can be called.
        ui.dialogScript = [this](QDialog& d) { return script.Run(d); };
    }

    // Writes a w by h image, opens it and maximizes its child window; a predicate that is never
    // true makes WaitFor run its full 50 ms, so pending layout and paint events are handled before
    // any coordinate conversion.
    CKoptraView* Open(int w = 300, int h = 200)
    {
        EXPECT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"), w, h)));
        Frame()->resize(1000, 800);
        Frame()->show();
        View()->GetParentFrame()->showMaximized();
        WaitFor([] { return false; }, 50);
        return View();
    }
    // p is a copy, and ImageToClient rewrites it in place, so the result reflects the current
    // layout and scroll position at the moment of the call.
    QPoint ClientOf(PixelPoint p) const
    {
        View()->ImageToClient(p);
        return {p.x, p.y};
    }
    void Mouse(QEvent::Type type, QPoint q, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Press and move events carry the left button as held, while a release carries no button,
        // matching what the widget sees from a real mouse.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        // A move reports the button as held only while the view is dragging, so the same helper
        // gives both hover moves and drag moves.
        QMouseEvent event(type, QPointF(q), View()->mapToGlobal(QPointF(q)), button,
                          type == QEvent::MouseMove && !View()->Dragging() ? Qt::NoButton : buttons, modifiers);
        QCoreApplication::sendEvent(View(), &event);
    }
    // Each half converts the point on its own, so a scroll caused by the press would move where
    // the release lands.
    void Click(PixelPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonPress, ClientOf(p), modifiers);
        Mouse(QEvent::MouseButtonRelease, ClientOf(p), modifiers);
    }
    QString Status() const { return Frame()->MessageText(); }
    QString Help() const { return View()->Controls()->HelpText(); }
    // Reads the menu text of the undo command, or an empty string when the command has no text.
    QString UndoText() const { return State(ID_EDIT_UNDO).Text().value_or(QString()); }

    // Three markers at (20,150) = (0,0), (220,150) = (10,0), (20,50) = (0,10).
    void PlaceThreeMarkers()
    {
        // Consumed in click order: (20,150) gets (0,0), (220,150) gets (10,0) and (20,50) gets
        // (0,10).
        script.coordinates = {{"0", "0"}, {"10", "0"}, {"0", "10"}};
        Click({20, 150});
        Click({220, 150});
        Click({20, 50});
    }
};

TEST_F(AxesViewTest, ThreeMarkersThenAcceptance)
{
    CKoptraView* view = Open();
    ASSERT_GE(view->Layout().shownHeight, 200);
    EXPECT_EQ(view->data.mode, SetAxes);
    EXPECT_TRUE(Help().startsWith(QStringLiteral("Zero point have been set.")));
    // A picked point made before axes exist; after acceptance it becomes x = (120-20)/200*10 = 5
    // and y = (150-100)/100*10 = 5, as checked below.
    view->data.dataSets.AddPoint(120, 100, 0, 0);  // recalculated on acceptance

    // Before acceptance the read-out says so.
    Mouse(QEvent::MouseMove, ClientOf({100, 100}));
    EXPECT_EQ(Frame()->PaneText(), QStringLiteral("no axes"));

    // Refusing acceptance keeps the three markers without axes, so the test can then check the
    // reopening on a click away from the markers.
    script.acceptAxes = false;
    script.coordinates = {{"0", "0"}, {"10", "0"}};
    // Press and release are sent apart to see the status and drag state while the button is down.
    Mouse(QEvent::MouseButtonPress, ClientOf({20, 150}));
    EXPECT_EQ(Status(), QStringLiteral("Setting marker"));
    EXPECT_TRUE(view->Dragging());
    Mouse(QEvent::MouseButtonRelease, ClientOf({20, 150}));
    EXPECT_EQ(Status(), QStringLiteral("Marker added..."));
    EXPECT_EQ(UndoText(), QStringLiteral("Undo add marker\tCtrl+Z"));
    EXPECT_TRUE(Help().startsWith(QStringLiteral("One point has been set.")));
    Click({220, 150});
    EXPECT_TRUE(Help().startsWith(QStringLiteral("Two points have been set.")));
    Click({20, 50});  // no typed answer: the dialog is cancelled
    EXPECT_EQ(Status(), QStringLiteral("Marker canceled..."));
    // The cancelled third click added nothing, so only the first two markers count.
    EXPECT_EQ(view->data.markers.axisCount, 2);

    script.coordinates = {{"0", "10"}};
    Click({20, 50});
    EXPECT_EQ(view->data.markers.axisCount, 3);
    ASSERT_EQ(script.acceptAngles.size(), 1u);  // the third marker opens the acceptance at once
    // Marker 1 lies 200 pixels right of marker 0 and marker 2 lies 100 pixels above it, so the
    // axes meet at a right angle.
    EXPECT_EQ(script.acceptAngles[0], QStringLiteral("90 deg"));
    EXPECT_EQ(Status(), QStringLiteral("Axes not accepted"));
    EXPECT_EQ(view->data.axisSet, 0);
    EXPECT_TRUE(Help().startsWith(QStringLiteral("All point have been set.")));

    // The next click away from the markers opens it again and places nothing.
    script.acceptAxes = true;
    Click({150, 100});
    // The second entry shows that the click reopened acceptance instead of placing a fourth
    // marker.
    EXPECT_EQ(script.acceptAngles.size(), 2u);
    EXPECT_EQ(Status(), QStringLiteral("Axes accepted"));
    EXPECT_EQ(view->data.axisSet, 1);
    EXPECT_EQ(view->data.markers.axisCount, 3);
    EXPECT_EQ(view->data.mode, ManualPick);
    EXPECT_EQ(UndoText(), QStringLiteral("Undo accept axes\tCtrl+Z"));
    EXPECT_EQ(view->data.numsigx, 4);  // 0.05 per pixel at 10
    EXPECT_EQ(view->data.numsigy, 3);  // 99.99... pixels down, truncated: 0.1 per pixel
    EXPECT_EQ(view->data.screenFormat, L"%.4g, %.3g");
    EXPECT_TRUE(Doc()->IsModified());
    const DataPoint& p = view->data.dataSets.Current().points[0];
    EXPECT_DOUBLE_EQ(p.dx, 5.0);
    EXPECT_DOUBLE_EQ(p.dy, 5.0);
    EXPECT_EQ(view->Controls()->modeList->currentIndex(), ManualPick);

    Mouse(QEvent::MouseMove, ClientOf({70, 100}));
    // At pixel (70,100): x = (70-20)*0.05 = 2.5 and y = (150-100)*0.1 = 5, printed with the format
    // checked above.
    EXPECT_EQ(Frame()->PaneText(), QStringLiteral("2.5, 5"));
    // Leaving the image area clears it.
    Mouse(QEvent::MouseMove, QPoint(2, 2));
    EXPECT_EQ(Frame()->PaneText(), QString());

    // Axis Info.
    ui.boxes.clear();
    // The info box lists the value ranges taken from the markers and the angle between the axes.
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_AXIS_INFO));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("Axes info:"));
    EXPECT_TRUE(ui.boxes[0].text.startsWith(QStringLiteral("X specified in range: (0, 10)\nY specified in range: (0, 10)\n")));
    EXPECT_TRUE(ui.boxes[0].text.endsWith(QStringLiteral("\nAngle between axes: 90 deg")));

    // Undo takes the window back to three markers without axes.
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_EDIT_UNDO));
    EXPECT_EQ(Status(), QStringLiteral("Undo complete"));
    EXPECT_EQ(view->data.axisSet, 0);
    EXPECT_EQ(view->data.mode, SetAxes);
    EXPECT_EQ(view->data.markers.axisCount, 3);
    ui.boxes.clear();
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_AXIS_INFO));
    // After the undo the same command reports that no axes are set, even though three markers
    // remain.
    EXPECT_EQ(ui.boxes.back().text, QStringLiteral("Axes have not been set."));
}

TEST_F(AxesViewTest, ModifyDeleteAndClearAxes)
{
    CKoptraView* view = Open();
    script.acceptAxes = false;
    PlaceThreeMarkers();
    ASSERT_EQ(view->data.markers.axisCount, 3);

    // A click within the symbol size of a marker opens its dialog.
    script.modifyResult = IDOK;
    script.modifyX = QStringLiteral("1,5");  // reads 1
    script.modifyY = QStringLiteral("2");
    // (222,148) is two pixels off marker 1 at (220,150), close enough to hit it, so the click
    // opens its modify dialog and places no new marker.
    Click({222, 148});
    EXPECT_EQ(Status(), QStringLiteral("Marker modified"));
    EXPECT_EQ(view->data.markers.valX[1], 1.0);
    EXPECT_EQ(view->data.markers.valY[1], 2.0);
    EXPECT_EQ(UndoText(), QStringLiteral("Undo modify marker\tCtrl+Z"));

    script.modifyResult = IDCANCEL;
    // A cancelled modify changes no value and leaves the status saying so.
    Click({20, 150});
    EXPECT_EQ(Status(), QStringLiteral("Modify marker canceled"));

    // Deleting marker 1 of 3 moves marker 2 down.
    script.modifyResult = kDeleteMarkerResult;
    Click({220, 150});
    EXPECT_EQ(Status(), QStringLiteral("Marker deleted"));
    EXPECT_EQ(view->data.markers.axisCount, 2);
    // With marker 1 gone, the former marker 2 at (20,50) now sits at index 1.
    EXPECT_EQ(view->data.markers.pixY[1], 50);
    EXPECT_TRUE(Help().startsWith(QStringLiteral("Two points have been set.")));
    // With shared axes, deleting the middle marker of three is allowed.
    EXPECT_TRUE(script.deleteEnabled.back());

    // Undo brings all four slots back.
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_EDIT_UNDO));
    EXPECT_EQ(view->data.markers.axisCount, 3);
    // The undo puts the deleted marker back at index 1 and moves (20,50) back to index 2.
    EXPECT_EQ(view->data.markers.pixX[1], 220);
    EXPECT_EQ(view->data.markers.pixY[2], 50);

    // Clearing accepted axes asks first ("clearaxes"); the markers stay.
    script.acceptAxes = true;
    // Three markers are placed and acceptance is now allowed, so a click away from the markers
    // accepts the axes.
    Click({150, 100});
    ASSERT_EQ(view->data.axisSet, 1);
    // Back in SetAxes mode with axes accepted, a click in the image asks to clear them instead of
    // placing a marker.
    view->SetMode(SetAxes);
    EXPECT_EQ(Help(), QStringLiteral("The axes have been accepted. Click in the image to clear the current axes."));
    script.neverShowAnswer = IDCANCEL;
    Click({150, 100});
    EXPECT_EQ(Status(), QStringLiteral("Axes not cleared"));
    EXPECT_EQ(view->data.axisSet, 1);
    script.neverShowAnswer = IDOK;
    Click({150, 100});
    EXPECT_EQ(Status(), QStringLiteral("Axes cleared"));
    EXPECT_EQ(view->data.axisSet, 0);
    EXPECT_EQ(view->data.markers.axisCount, 3);
    EXPECT_EQ(UndoText(), QStringLiteral("Undo clear axes\tCtrl+Z"));
    // With this profile entry set, the clearing question is skipped; the unchanged dialog count
    // below shows that no dialog ran.
    app->GetProfile().WriteInt("noDialog", "clearaxes", 1);
    Click({150, 100});  // acceptance again, then cleared without asking
    view->SetMode(SetAxes);
    // Counts the dialogs run so far, so the next click can prove it opened none.
    const int asked = ui.dialogsRun;
    Click({150, 100});
    EXPECT_EQ(ui.dialogsRun, asked);
    EXPECT_EQ(Status(), QStringLiteral("Axes cleared"));
}

TEST_F(AxesViewTest, SeparateAxesCtrlAlignmentAndDeleteRules)
{
    CKoptraView* view = Open();
    script.acceptAxes = false;
    // An empty Y turns on separate axes, so the first two markers are X markers and the next two
    // are Y markers; "junk" in a disabled box is never read.
    script.coordinates = {{"1", ""}, {"2", "junk"}, {"junk", "0"}, {"junk", "5"}};
    Click({20, 150});
    EXPECT_EQ(view->data.markers.useSepAxes, 1);
    EXPECT_TRUE(Help().startsWith(QStringLiteral("One X-coordinate has been set.")));
    // Ctrl slides the second X marker onto the horizontal line through marker 0.
    Click({220, 145}, Qt::ControlModifier);
    // The Ctrl click at y = 145 is moved to y = 150, the row of marker 0, while its x stays at
    // 220.
    EXPECT_EQ(view->data.markers.pixX[1], 220);
    EXPECT_EQ(view->data.markers.pixY[1], 150);
    Click({30, 150});
    Click({31, 20}, Qt::ControlModifier);  // aligns vertically on marker 2
    ASSERT_EQ(view->data.markers.axisCount, 4);
    // The Ctrl click at x = 31 is moved to x = 30, the column of marker 2.
    EXPECT_EQ(view->data.markers.pixX[3], 30);
    EXPECT_EQ(view->data.markers.valX[1], 2);
    EXPECT_EQ(view->data.markers.valY[1], 0);  // never asked
    EXPECT_EQ(view->data.markers.valY[3], 5);
    ASSERT_EQ(script.enterEnabled.size(), 4u);
    // The second marker is an X marker, so only X can be typed; the third is the first Y marker,
    // so only Y can be typed.
    EXPECT_EQ(script.enterEnabled[1], std::make_pair(true, false));
    EXPECT_EQ(script.enterEnabled[2], std::make_pair(false, true));
    EXPECT_TRUE(Help().startsWith(QStringLiteral("All X and Y-coordinates have been set.")));

    // Only the last marker can be deleted; X and Y are editable by role.
    script.modifyResult = kDeleteMarkerResult;
    // Marker 0 is not the last marker, so its delete button is disabled and the scripted delete
    // turns into a cancel.
    Click({20, 150});
    EXPECT_EQ(Status(), QStringLiteral("Modify marker canceled"));
    EXPECT_FALSE(script.deleteEnabled.back());
    // Marker 0 is an X marker, so only its X box is editable.
    EXPECT_EQ(script.modifyEnabled.back(), std::make_pair(true, false));
    // Marker 3 is the last marker and a Y marker, so it can be deleted and only Y is editable; the
    // deletion leaves three markers.
    Click({30, 20});
    EXPECT_TRUE(script.deleteEnabled.back());
    EXPECT_EQ(script.modifyEnabled.back(), std::make_pair(false, true));
    EXPECT_EQ(view->data.markers.axisCount, 3);
}

TEST_F(AxesViewTest, CollinearAndLogZeroAreRefusedInTheDialog)
{
    CKoptraView* view = Open();
    AxisMarkers& m = view->data.markers;
    // Outputs of the dialog's solution; the tests do not read them.
    double A[4] = {}, B[2] = {};
    // The first three entries are the points (0,0), (50,50) and (100,100), with values on the same
    // line, so the axes cannot be solved.
    const double valX[4] = {0, 1, 2, 0}, valY[4] = {0, 1, 2, 0};
    const int px[4] = {0, 50, 100, 0}, py[4] = {0, 50, 100, 0};
    CAcceptAxesDlg collinear(0, A, B, valX, valY, px, py, view);
    EXPECT_FALSE(collinear.acceptButton->isEnabled());
    EXPECT_TRUE(collinear.rightX->text().isEmpty() && collinear.upY->text().isEmpty());
    // A logarithmic X axis does not make three points on one line solvable, so accept stays
    // disabled.
    collinear.logXBox->click();  // still no solution
    EXPECT_FALSE(collinear.acceptButton->isEnabled());

    // Marker 1 lies 100 pixels right with X = 10 and marker 2 lies 100 pixels down with Y = 10, so
    // one pixel right is 10/100 = 0.1 in X.
    const double logX[4] = {0, 10, 0, 0}, logY[4] = {0, 0, 10, 0};
    const int lx[4] = {0, 100, 0, 0}, ly[4] = {0, 0, 100, 0};
    CAcceptAxesDlg zero(0, A, B, logX, logY, lx, ly, view);
    EXPECT_EQ(zero.rightX->text(), QStringLiteral("d X = 0.1"));
    // A step up does not change X, and the label shows that zero with its sign.
    EXPECT_EQ(zero.upX->text(), QStringLiteral("d X = -0"));
    // Marker 0 has X = 0, which has no logarithm, so the labels switch to ln(X) and accepting is
    // refused with an error box.
    zero.logXBox->click();
    EXPECT_TRUE(zero.rightX->text().startsWith(QStringLiteral("d ln(X) = ")));
    ui.boxes.clear();
    zero.accept();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("Error:"));
    EXPECT_EQ(ui.boxes[0].text,
              QStringLiteral("The current axes cannot be accepted. There is a numerical error in the axis definition. "
                             "Either the three points are on a straight line, or zero or negative value have been "
                             "specified for a logarithmic axis."));
    EXPECT_NE(zero.result(), IDOK);
    // Unchecking log X removes the zero problem, so the same dialog then accepts, with logX back
    // at 0.
    zero.logXBox->click();
    zero.accept();
    EXPECT_EQ(zero.result(), IDOK);
    EXPECT_EQ(zero.logX, 0);
    (void)m;
}

TEST_F(AxesViewTest, BadTypedCoordinatesKeepTheDialogOpen)
{
    CKoptraView* view = Open();
    int sep = 0;
    // The dialog writes through the pointer whether separate axes are chosen.
    CEnterCoordsDlg first(0, &sep, view);
    first.xEdit->setText(QStringLiteral("1"));
    first.yEdit->setText(QStringLiteral("abc"));
    ui.boxes.clear();
    first.accept();
    EXPECT_NE(first.result(), IDOK);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text,
              QStringLiteral("Invalid value: Y-coordinate must be a number, or must be left empty to only specify X."));
    // The refused text is left selected, so the user's next typing replaces it.
    EXPECT_EQ(first.yEdit->selectedText(), QStringLiteral("abc"));
    // A Y box holding only spaces counts as empty, which gives an X-only marker and sets sep to 1.
    first.yEdit->setText(QStringLiteral("  "));
    first.accept();
    EXPECT_EQ(first.result(), IDOK);
    EXPECT_EQ(sep, 1);

    // The modify dialog shows the stored X of 1.5 as text.
    CModifyMarkerDlg modify(1, 1, 1, 1.5, 2.5, view);
    EXPECT_EQ(modify.xEdit->text(), QStringLiteral("1.5"));
    modify.xEdit->setText(QStringLiteral("nope"));
    modify.accept();
    EXPECT_EQ(ui.boxes.back().text, QStringLiteral("Invalid value: X-coordinate must be a number."));
    // A refused entry leaves the dialog's stored X unchanged.
    EXPECT_EQ(modify.X, 1.5);
}

// A value that is not finite as a float is refused like text without a number, in both dialogs.
TEST_F(AxesViewTest, NonFiniteTypedCoordinatesAreRefusedAsNoNumber)
{
    CKoptraView* view = Open();
    // "1e999" overflows a double, "1e39" fits a double but lies outside the float range, and the
    // last two are not finite at all.
    for (const char* typed : {"1e999", "1e39", "-inf", "nan"}) {
        SCOPED_TRACE(typed);
        const QString text = QString::fromLatin1(typed);
        ui.boxes.clear();
        int sep = 0;
        CEnterCoordsDlg first(0, &sep, view);
        first.xEdit->setText(QStringLiteral("1"));
        first.yEdit->setText(text);
        first.accept();
        EXPECT_NE(first.result(), IDOK);
        CModifyMarkerDlg modify(1, 1, 1, 1.5, 2.5, view);
        modify.xEdit->setText(text);
        modify.accept();
        EXPECT_NE(modify.result(), IDOK);
        EXPECT_EQ(modify.X, 1.5);
        EXPECT_EQ(modify.xEdit->selectedText(), text);
        // One error box per dialog and loop: the enter dialog's Y message first, then the modify
        // dialog's X message.
        ASSERT_EQ(ui.boxes.size(), 2u);
        EXPECT_EQ(ui.boxes[0].text,
                  QStringLiteral("Invalid value: Y-coordinate must be a number, or must be left empty to only specify X."));
        EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("Error:"));
        EXPECT_EQ(ui.boxes[1].text, QStringLiteral("Invalid value: X-coordinate must be a number."));
    }
    // Typed through the window: the marker is not placed.
    script.coordinates = {{QStringLiteral("1e999"), QStringLiteral("2")}};
    // The coordinate dialog refuses the value, the script reports a cancel, and no marker is
    // placed.
    Click({60, 60});
    EXPECT_EQ(view->data.markers.axisCount, 0);
    EXPECT_EQ(Status(), QStringLiteral("Marker canceled..."));
}

// Typing into a freshly opened marker dialog replaces the value instead of appending to it.
TEST_F(AxesViewTest, MarkerDialogsOpenWithTheirFirstValueSelected)
{
    CKoptraView* view = Open();
    struct Case {
        int xEditable, yEditable;
        const char* expectX;
        const char* expectY;
    };
    // Started with X = 10 and Y = 0, typing "5" replaces the first editable box's value; a box
    // that cannot be edited shows empty text.
    for (const Case& c : {Case{1, 1, "5", "0"}, Case{0, 1, "", "5"}, Case{1, 0, "5", ""}}) {
        CModifyMarkerDlg modify(1, c.xEditable, c.yEditable, 10, 0, view);
        modify.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&modify));
        modify.activateWindow();
        // Typing is sent only once a widget has focus; sending it earlier would lose the keys.
        ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() != nullptr; }));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
        EXPECT_EQ(modify.xEdit->text(), QString::fromLatin1(c.expectX)) << c.xEditable << c.yEditable;
        EXPECT_EQ(modify.yEdit->text(), QString::fromLatin1(c.expectY)) << c.xEditable << c.yEditable;
    }
    int sep = 1;
    CEnterCoordsDlg enter(2, &sep, view);  // a Y marker with separate axes
    enter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&enter));
    enter.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() != nullptr; }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
    // With separate axes the third marker's dialog takes a Y value, so the typing lands in Y.
    EXPECT_EQ(enter.yEdit->text(), QStringLiteral("5"));
}

TEST_F(AxesViewTest, CropDragShowsTheBandAndCrops)
{
    CKoptraView* view = Open();
    // setCurrentIndex does not emit activated, so the signal is sent by hand to run the mode
    // change as a user choice would.
    view->Controls()->modeList->setCurrentIndex(CropImage);
    emit view->Controls()->modeList->activated(CropImage);
    EXPECT_EQ(view->data.mode, CropImage);
    EXPECT_TRUE(Help().startsWith(QStringLiteral("You can cut the undesired edges")));
    EXPECT_TRUE(view->Controls()->windowSizeEdit->isHidden());

    // Client point (2,2) is outside the image area, so the press starts no drag.
    Mouse(QEvent::MouseButtonPress, QPoint(2, 2));
    EXPECT_EQ(Status(), QStringLiteral("Outside image"));
    EXPECT_FALSE(view->Dragging());

    // Dragged up and left, the band still shows between the corners.
    Mouse(QEvent::MouseButtonPress, ClientOf({150, 120}));
    EXPECT_EQ(Status(), QStringLiteral("Cropping..."));
    // The scroll timer runs only while a drag is in progress.
    EXPECT_TRUE(view->ScrollTimerRunning());
    Mouse(QEvent::MouseMove, ClientOf({50, 40}));
    ASSERT_TRUE(view->CropBandShown());
    // The band runs from the moved corner to one pixel short of the press point, so it covers 100
    // by 80 pixels.
    EXPECT_EQ(view->CropBandRect(), QRect(ClientOf({50, 40}), ClientOf({149, 119})));
    const QImage shot = view->grab().toImage();
    EXPECT_EQ(shot.pixelColor(ClientOf({100, 60})), QColor(Qt::black));  // white inverted
    EXPECT_EQ(shot.pixelColor(ClientOf({200, 60})), QColor(Qt::white));   // outside the band
    Mouse(QEvent::MouseButtonRelease, ClientOf({50, 40}));
    EXPECT_FALSE(view->CropBandShown());
    EXPECT_FALSE(view->ScrollTimerRunning());
    // The crop includes both corners: 150-50+1 = 101 wide and 120-40+1 = 81 high.
    EXPECT_EQ(Doc()->model.width, 101);
    EXPECT_EQ(Doc()->model.height, 81);
    EXPECT_EQ(Status(), QStringLiteral("Image cropped"));
}

TEST_F(AxesViewTest, LostCaptureCancelsTheDrag)
{
    CKoptraView* view = Open();
    view->SetMode(CropImage);
    Mouse(QEvent::MouseButtonPress, ClientOf({50, 50}));
    ASSERT_TRUE(view->Dragging());
    // Losing focus during a crop drag cancels it: band hidden, timer stopped, and a later release
    // crops nothing.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(view, &focusOut);
    EXPECT_EQ(Status(), QStringLiteral("Action canceled..."));
    EXPECT_FALSE(view->Dragging());
    EXPECT_FALSE(view->CropBandShown());
    EXPECT_FALSE(view->ScrollTimerRunning());
    Mouse(QEvent::MouseButtonRelease, ClientOf({90, 90}));
    EXPECT_EQ(Doc()->model.width, 300);  // nothing cropped

    view->SetMode(SetAxes);
    Mouse(QEvent::MouseButtonPress, ClientOf({50, 50}));
    ASSERT_TRUE(view->Dragging());
    // Losing the mouse capture cancels a marker drag in the same way, so the release places no
    // marker.
    view->OnCaptureChanged();
    EXPECT_EQ(Status(), QStringLiteral("Action canceled..."));
    Mouse(QEvent::MouseButtonRelease, ClientOf({50, 50}));
    EXPECT_EQ(view->data.markers.axisCount, 0);
}

TEST_F(AxesViewTest, AutoScrollWhileDragging)
{
    // An image of 3000 by 2500 is larger than the window, so both scroll ranges are above zero.
    CKoptraView* view = Open(3000, 2500);
    // Each timer tick scrolls by this many pixels on each axis where the pointer is outside the
    // image area.
    app->settings.Scroll = 400;
    view->SetMode(CropImage);
    const ViewLayout& l = view->Layout();
    ASSERT_GT(l.scrollRangeH, 0);
    QPoint cursor(l.imageOrigin.x + 5, l.imageOrigin.y + 5);
    // The timer reads the pointer through this hook, so the test moves a virtual pointer instead
    // of the real one.
    view->cursorPosition = [&cursor] { return cursor; };
    view->OnTimer();  // not dragging: nothing
    EXPECT_EQ(view->Scroll().h, 0);
    Mouse(QEvent::MouseButtonPress, cursor);
    view->OnTimer();  // inside the area: nothing
    EXPECT_EQ(view->Scroll().h, 0);
    // At the right edge and three pixels below the shown area the pointer counts as outside on
    // both axes, so one tick scrolls right and down.
    cursor = QPoint(l.imageOrigin.x + l.shownWidth, l.imageOrigin.y + l.shownHeight + 3);
    view->OnTimer();
    EXPECT_EQ(view->Scroll().h, 400);
    EXPECT_EQ(view->Scroll().v, std::min(400, l.scrollRangeV));
    // Twenty more ticks are more than the ranges need, so both positions stop at their maximum.
    for (int i = 0; i < 20; ++i) view->OnTimer();
    EXPECT_EQ(view->Scroll().h, l.scrollRangeH);  // clamped
    EXPECT_EQ(view->Scroll().v, l.scrollRangeV);
    // Left of the area but inside it vertically, the tick scrolls back 400 horizontally and leaves
    // the vertical position alone.
    cursor = QPoint(0, l.imageOrigin.y + 5);
    view->OnTimer();
    EXPECT_EQ(view->Scroll().h, l.scrollRangeH - 400);
    EXPECT_EQ(view->Scroll().v, l.scrollRangeV);
    // The real timer ticks too.
    EXPECT_TRUE(WaitFor([&] { return view->Scroll().h < l.scrollRangeH - 400; }, 2000));
    // Ends the drag so that the timer stops before the test ends.
    view->OnCaptureChanged();
}

TEST_F(AxesViewTest, ModePanel)
{
    CKoptraView* view = Open();
    CUserControls* panel = view->Controls();
    ui.boxes.clear();
    // Curve tracing without axes is refused with an error box, and the list goes back to SetAxes.
    panel->modeList->setCurrentIndex(TraceCurve);
    emit panel->modeList->activated(TraceCurve);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("Axes have not been set. Unable to enter curve tracing mode."));
    EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("Error:"));
    EXPECT_EQ(panel->modeList->currentIndex(), SetAxes);
    EXPECT_EQ(view->data.mode, SetAxes);
    EXPECT_FALSE(State(ID_MODE_MANUAL_PICK).IsEnabled());

    // Marks the axes as set directly, so the modes that need axes can be entered without placing
    // markers.
    view->data.axisSet = 1;
    view->SetMode(ManualPick);
    EXPECT_TRUE(State(ID_MODE_MANUAL_PICK).IsChecked());
    EXPECT_FALSE(panel->snapBox->isHidden());
    EXPECT_FALSE(panel->windowSizeEdit->isHidden());
    // The snap state at this point is not fixed, so the expected status follows from it.
    const bool snap = panel->snapBox->isChecked();
    panel->snapBox->click();
    EXPECT_EQ(Status(), snap ? QStringLiteral("Snap off") : QStringLiteral("Snap on"));
    panel->snapBox->setChecked(true);
    panel->snapBox->click();
    EXPECT_EQ(Status(), QStringLiteral("Snap off"));
    EXPECT_FALSE(panel->windowSizeEdit->isEnabled());  // no snap, no window in ManualPick
    view->SetMode(TraceCurve);
    EXPECT_TRUE(panel->windowSizeEdit->isEnabled());
    EXPECT_TRUE(panel->snapBox->isHidden());
    EXPECT_EQ(Help(), QStringLiteral("Click on a curve to start tracing...."));
    view->SetMode(PickBackgroundColor);
    // This mode has no entry in the list, so no item is selected and the help keeps the previous
    // mode's text.
    EXPECT_EQ(panel->modeList->currentIndex(), -1);
    EXPECT_EQ(Help(), QStringLiteral("Click on a curve to start tracing...."));

    // Window size: digits only, wrapping arrows, the automatic size for what is out of range.
    int edits = 0;
    panel->onWindowSizeEdited = [&edits] { ++edits; };
    const int automatic = Doc()->model.autoWinSize;
    // Each of "0", "51" and "" is outside 1 to 50 and is replaced by the automatic size, which
    // counts as one user edit per text.
    for (const char* typed : {"0", "51", ""}) {
        panel->windowSizeEdit->setText(QString::fromLatin1(typed));
        EXPECT_EQ(panel->GetWindowSize(), automatic) << typed;
        EXPECT_EQ(panel->windowSizeEdit->text(), QString::number(automatic));
    }
    const int userEdits = edits;
    EXPECT_EQ(userEdits, 3);  // the three typed texts; the program's own writes do not count
    panel->windowSizeEdit->setText(QStringLiteral("50"));
    // The arrows wrap: up from 50 gives 1 and down from 1 gives 50; with the typed 50 that is
    // three edits.
    panel->upButton->click();
    EXPECT_EQ(panel->windowSizeEdit->text(), QStringLiteral("1"));
    panel->downButton->click();
    EXPECT_EQ(panel->windowSizeEdit->text(), QStringLiteral("50"));
    EXPECT_EQ(panel->GetWindowSize(), 50);
    EXPECT_EQ(edits, userEdits + 3);
    // The cursor goes to the end of "50"; of "a-7" only the 7 gets in, which gives "507".
    panel->windowSizeEdit->end(false);
    QTest::keyClicks(panel->windowSizeEdit, QStringLiteral("a-7"));
    EXPECT_EQ(panel->windowSizeEdit->text(), QStringLiteral("507"));  // only digits get in

    // Hover prompts follow the pointer's moves; an Enter alone (a menu closing over the panel)
    // leaves the text a command has shown.
    SetStatusText(QStringLiteral("Invert-filter applied"));
    // An Enter with no move, as when a menu closes over the panel, must not replace a command's
    // status text.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    for (QWidget* w : {static_cast<QWidget*>(panel), static_cast<QWidget*>(panel->modeList)}) {
        QCoreApplication::sendEvent(w, &enter);
        EXPECT_EQ(Status(), QStringLiteral("Invert-filter applied"));
    }
    MoveMouseOver(panel->modeList);
    EXPECT_EQ(Status(), QStringLiteral("Select the working mode for this window"));
    MoveMouseOver(panel->windowSizeEdit);
    EXPECT_EQ(Status(), QStringLiteral("Change the scan window size (or use Ctrl+PageUp and Ctrl+PageDown)"));
    QEvent leave(QEvent::Leave);
    // Leaving the field puts the status back to its idle text.
    QCoreApplication::sendEvent(panel->windowSizeEdit, &leave);
    EXPECT_EQ(Status(), QStringLiteral("Ready"));
}

// Every help text is shown whole, and placing markers does not move the image under the mouse.
TEST_F(AxesViewTest, HelpTextShownWholeAndImageStaysPut)
{
    CKoptraView* view = Open();
    QLabel* help = view->Controls()->helpText;
    const PixelPoint origin = view->Layout().imageOrigin;
    const auto expectWhole = [&](const char* when) {
        // The label must be at least as high as its text needs at its width, and the panel must
        // end above the image frame.
        EXPECT_GE(help->height(), help->heightForWidth(help->width())) << when << ": " << Help().toStdString();
        EXPECT_LE(view->Controls()->geometry().bottom(), view->Layout().frame.top) << when;
    };
    expectWhole("no marker");
    script.acceptAxes = false;
    script.coordinates = {{"0", "0"}, {"10", "0"}, {"0", "10"}};
    const char* steps[] = {"one marker", "two markers", "three markers"};
    const PixelPoint clicks[] = {{20, 150}, {220, 150}, {20, 50}};
    for (int i = 0; i < 3; ++i) {
        Click(clicks[i]);
        expectWhole(steps[i]);
        // The help text grows as markers are placed, but the image must not move down under the
        // pointer.
        EXPECT_EQ(view->Layout().imageOrigin.y, origin.y) << steps[i];
    }
    // A longer text than any mode's own still fits: the panel grows for it.
    view->SetHelpText(Help() + QStringLiteral(" ") + Help() + QStringLiteral(" ") + Help());
    expectWhole("long text");
}

TEST_F(AxesViewTest, UndoOfWindowRecordsBelongsToTheirWindow)
{
    CKoptraView* first = Open();
    script.coordinates = {{"3", "4"}};
    Click({20, 150});
    ASSERT_EQ(first->data.markers.axisCount, 1);
    first->data.dataSets.AddSet();  // an empty current set: the record has no flags

    // Opens a second window on the same document; it copies the markers but not the data sets.
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_WINDOW_NEW));
    ASSERT_EQ(WindowCount(), 2);
    CKoptraView* second = View();
    ASSERT_NE(second, first);
    EXPECT_EQ(second->data.markers.axisCount, 1);  // the calibration travels, the data does not
    EXPECT_EQ(second->data.dataSets.SetCount(), 1);
    script.coordinates = {{"5", "6"}};
    // The second window places its own marker, so it holds two.
    Click({100, 150});
    // The document keeps one undo record; the first window's push comes last, so the record
    // belongs to the first window.
    second->PushUndoSnapshot(L"pick");
    first->PushUndoSnapshot(L"add marker");
    // Changes after the snapshot, which the first window's undo must roll back.
    first->data.markers.axisCount = 0;
    first->data.dataSets.AddSet();

    EXPECT_EQ(UndoText(), QStringLiteral("Undo add marker\tCtrl+Z"));
    // The active view is the second one, which does not own the record, so undo is disabled for
    // it.
    EXPECT_FALSE(State(ID_EDIT_UNDO).IsEnabled());
    // The second window's undo leaves the record and its own two markers in place.
    second->OnEditUndo();
    ASSERT_TRUE(Doc()->model.undo);  // untouched
    EXPECT_EQ(second->data.markers.axisCount, 2);

    // Rolls back to the snapshot: one marker, the two sets that existed then, with set 1 current.
    first->OnEditUndo();
    EXPECT_FALSE(Doc()->model.undo);
    EXPECT_EQ(first->data.markers.axisCount, 1);
    EXPECT_EQ(first->data.dataSets.SetCount(), 2);
    EXPECT_EQ(first->data.dataSets.CurrentIndex(), 1);
    EXPECT_FALSE(first->data.dataSets.HasSelection());
}

TEST_F(AxesViewTest, ScreenshotOfMarkersWithLabels)
{
    CKoptraView* view = Open();
    script.acceptAxes = false;
    PlaceThreeMarkers();
    view->repaint();
    const QImage shot = view->grab().toImage();
    // The screenshot is saved to the test output folder, so it can be looked at by hand.
    QDir().mkpath(QStringLiteral(KOPTRA_TEST_OUTPUT));
    ASSERT_TRUE(shot.save(QStringLiteral(KOPTRA_TEST_OUTPUT "/axes_markers.png")));
    const QColor mark(255, 0, 0);
    // Each marker is drawn as a square outline S pixels from its centre; the centre is left
    // unpainted.
    const int S = app->settings.Symbolsize;
    // Square outlines around each marker, hollow inside.
    for (PixelPoint m : {PixelPoint{20, 150}, PixelPoint{220, 150}, PixelPoint{20, 50}}) {
        EXPECT_EQ(shot.pixelColor(ClientOf({m.x - S, m.y})), mark);
        EXPECT_EQ(shot.pixelColor(ClientOf({m.x + S, m.y - 1})), mark);
        EXPECT_NE(shot.pixelColor(ClientOf({m.x, m.y})), mark);
    }
    // The label "(10, 0)" below and right of marker 1.
    int labelPixels = 0;
    // Counts red pixels in a strip below and right of marker 1, where its label is drawn; more
    // than 8 shows that text is there.
    for (int y = 150 + S; y < 150 + S + 20; ++y)
        for (int x = 220 - S + 4; x < 220 + 60; ++x)
            if (shot.pixelColor(ClientOf({x, y})) == mark) ++labelPixels;
    EXPECT_GT(labelPixels, 8);
}

}  // namespace
