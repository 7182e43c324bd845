// Symbol scanning in a window: the whole road from a scan request to the points, with the
// editor and tolerance dialogs answered through their own widgets, and the two dialogs apart.

#include "appcore/commands/message_box.h"
#include "ui/dialogs/symbol_dlg.h"
#include "ui/dialogs/thresh_hold_dlg.h"
#include "appcore/model/document_limits.h"
#include "ui/shell/never_show_dialog.h"
#include "document_fixture.h"
#include "tests/support/symbol_image.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// Opens a document on the three-squares image and puts its window in symbol scanning, so each test
// starts from a calibrated view; Status and Pixels read back the frame's message and the current
// set.
class SymbolScanView : public DocumentFixture {
protected:
    // The worked example's image, calibrated X = px, Y = 100 - py, in ScanForSymbols.
    CKoptraView* Open()
    {
        // The image is written into the fixture's file folder and opened through the application;
        // a zero from SaveImageFile fails the test here rather than at the open.
        ImageBitmap image = ThreeSquares().Take();
        const QString path = files.filePath(QStringLiteral("symbols.png"));
        ErrorText error;
        EXPECT_NE(SaveImageFile(path.toStdWString().c_str(), image, error), 0);
        EXPECT_TRUE(app->OpenDocumentFile(path));
        Frame()->resize(1000, 800);
        Frame()->show();
        CKoptraView* view = View();
        CalibrateAsPixels(view);
        view->SetMode(ViewMode::ScanForSymbols);
        return view;
    }
    QString Status() const { return Frame()->MessageText(); }
    // Pixel positions of the current set in stored order, so a test checks both which points exist
    // and where the scan appended them.
    std::vector<std::pair<int, int>> Pixels() const
    {
        std::vector<std::pair<int, int>> pixels;
        for (const DataPoint& p : View()->data.dataSets.Current().points) pixels.push_back({p.px, p.py});
        return pixels;
    }
};

TEST_F(SymbolScanView, ThreeCopiesOfASymbolBecomeThreePointsAndOneUndoStep)
{
    CKoptraView* view = Open();
    // Pixel (5, 5) with graph values (5, 95) fits Y = 100 - py; it must survive the scan and be
    // the only point left after undo.
    view->data.dataSets.AddPoint(5, 5, 5, 95);  // an earlier point stays
    int editors = 0, tolerances = 0;
    QRgb atMatch = 0;
    // Each modal dialog the scan opens goes to this script instead of waiting for a user, and the
    // value returned is taken as the dialog's result.
    ui.dialogScript = [&](QDialog& dialog) {
        if (auto* d = dynamic_cast<CSymbolDlg*>(&dialog)) {
            ++editors;
            EXPECT_EQ(d->Zoom(), 16);
            // The template here is 11 pixels a side, so at zoom 16 with a one-pixel border on each
            // side the canvas is 11 * 16 + 2 = 178 pixels square.
            EXPECT_EQ(d->Canvas()->size(), QSize(11 * 16 + 2, 11 * 16 + 2));
            d->OkButton()->click();
            return d->result();
        }
        if (auto* d = dynamic_cast<CThreshHoldDlg*>(&dialog)) {
            ++tolerances;
            // The window shows the matches within the start threshold, in the selection colour.
            EXPECT_EQ(view->matchThreshold, 33048);
            EXPECT_EQ(view->matches.size(), 3u);
            const QImage shot = view->grab().toImage();
            // Three pixels left of the match at (100, 60) lies on its mark; the grab is taken
            // while the dialog is open, because the matches are cleared once the scan ends.
            PixelPoint edge{100 - 3, 60};  // the left side of the square around (100, 60)
            view->ImageToClient(edge);
            atMatch = shot.pixel(edge.x, edge.y);
            // Add next raises the threshold from 33048 to 66096, which the status line reports as
            // 100%.
            d->AddNextButton()->click();
            EXPECT_EQ(view->matchThreshold, 66096);
            EXPECT_EQ(Status(), QStringLiteral("Tolerance: 100%"));
            // The button named "1" accepts the dialog, and returning its result lets the scan go
            // on and add the points.
            d->findChild<QPushButton*>(QStringLiteral("1"))->click();
            return d->result();
        }
        ADD_FAILURE() << "unexpected dialog";
        return 0;
    };
    view->ScanForSymbols(30, 30, 5);

    EXPECT_EQ(editors, 1);
    EXPECT_EQ(tolerances, 1);
    EXPECT_EQ(QColor(atMatch), QColor(0, 192, 0));
    // The earlier point stays first and the three matches are appended after it.
    EXPECT_EQ(Pixels(), (std::vector<std::pair<int, int>>{{5, 5}, {30, 30}, {150, 150}, {100, 60}}));
    // Graph Y follows the calibration: py 60 gives 100 - 60 = 40.
    EXPECT_DOUBLE_EQ(view->data.dataSets.Current().points[3].dy, 40);
    EXPECT_EQ(Status(), QStringLiteral("Done scanning for symbols"));
    // Success plays exactly one information sound; the cancel test expects the error sound
    // instead.
    EXPECT_EQ(ui.sounds, std::vector<int>{MB_ICONINFORMATION});
    // Ending the scan resets the threshold to -1 and empties the match list, so nothing from the
    // scan stays painted.
    EXPECT_EQ(view->matchThreshold, -1);
    EXPECT_TRUE(view->matches.empty());
    // All three matches went in under a single undo record named after the scan.
    EXPECT_EQ(State(ID_EDIT_UNDO).Text().value_or(QString()), QStringLiteral("Undo scan for symbols\tCtrl+Z"));

    ASSERT_TRUE(Frame()->ExecuteCommand(ID_EDIT_UNDO));
    // One undo removes all three matches together, leaving only the earlier point.
    EXPECT_EQ(Pixels(), (std::vector<std::pair<int, int>>{{5, 5}}));
}

TEST_F(SymbolScanView, CancelLeavesTheDataAsItWas)
{
    CKoptraView* view = Open();
    view->data.dataSets.AddPoint(5, 5, 5, 95);
    // A copy of the sets to compare against after each cancelled scan.
    const DataSets before = view->data.dataSets;

    // Cancel in the tolerance dialog: no points, no undo record, the error sound.
    ui.dialogScript = [&](QDialog& dialog) {
        // The comma operator clicks OK first, then returns the editor's result.
        if (auto* d = dynamic_cast<CSymbolDlg*>(&dialog)) return d->OkButton()->click(), d->result();
        dialog.reject();
        return dialog.result();
    };
    view->ScanForSymbols(30, 30, 5);
    EXPECT_EQ(view->data.dataSets.Current().points, before.Current().points);
    // A cancelled scan leaves no undo record at all.
    EXPECT_EQ(view->GetDocument()->model.undo, nullptr);
    EXPECT_EQ(Status(), QStringLiteral("Scanning symbols was aborted by user"));
    EXPECT_EQ(ui.sounds, std::vector<int>{MB_ICONERROR});
    EXPECT_EQ(view->matchThreshold, -1);

    // Cancel in the editor.
    ui.dialogScript = [](QDialog& dialog) {
        dialog.reject();
        return dialog.result();
    };
    view->ScanForSymbols(30, 30, 5);
    EXPECT_EQ(view->data.dataSets.Current().points, before.Current().points);
    EXPECT_EQ(Status(), QStringLiteral("Scan for symbols was canceled by user"));

    // A window outside the image is refused with a box.
    view->ScanForSymbols(2, 30, 5);
    // The window around (2, 30) reaches past the image edge, so the scan is refused with a single
    // error box.
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("Part of the window is outside of the image"));
    EXPECT_EQ(ui.boxes[0].caption, QStringLiteral("Error:"));
    // No override cursor may remain set after the refused scan.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The points of the whole document count, in every window: matches that would take it past
// what a document file holds are refused with a box, and the data stay as they were.
TEST_F(SymbolScanView, MatchesBeyondTheDocumentsPointsAreRefused)
{
    CKoptraView* view = Open();
    // Two below the limit: the three matches would make one over, which the box states as
    // 1,000,001 against 1,000,000.
    view->data.dataSets.EditCurrent().points.assign(kMostDocumentPoints - 2, DataPoint {1, 1, 1, 1});
    ui.dialogScript = [&](QDialog& dialog) {
        if (auto* d = dynamic_cast<CSymbolDlg*>(&dialog)) return d->OkButton()->click(), d->result();
        dialog.accept();
        return dialog.result();
    };
    view->ScanForSymbols(30, 30, 5);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("The document would hold 1,000,001 data points, more than the 1,000,000 a "
                                               "document file holds."));
    EXPECT_EQ(Status(), QStringLiteral("Too many points"));
    EXPECT_EQ(view->data.dataSets.Current().points.size(), kMostDocumentPoints - 2);
    EXPECT_EQ(view->GetDocument()->model.undo, nullptr);
    // A refused scan clears the matches, as a finished one does.
    EXPECT_TRUE(view->matches.empty());

    // The points of the document's other windows count as well.
    view->data.dataSets.EditCurrent().points.clear();
    // The first window was emptied, so only the new window's points can push the document past the
    // limit.
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_WINDOW_NEW));
    CKoptraView* other = View();
    ASSERT_TRUE(other && other != view);
    other->data.dataSets.EditCurrent().points.assign(kMostDocumentPoints - 2, DataPoint {1, 1, 1, 1});
    ui.boxes.clear();
    view->ScanForSymbols(30, 30, 5);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("The document would hold 1,000,001 data points, more than the 1,000,000 a "
                                               "document file holds."));
    // The window that asked for the scan gains nothing.
    EXPECT_TRUE(view->data.dataSets.Current().points.empty());
}

class SymbolEditor : public DocumentFixture {};

TEST_F(SymbolEditor, ZoomFollowsTheTemplateSize)
{
    // Side to zoom: 31 still shows at 16, 33 drops to 8, 101 to 4, and the canvas is side * zoom
    // plus a two-pixel border.
    for (auto [side, zoom] : {std::pair{31, 16}, {33, 8}, {101, 4}}) {
        std::vector<int16_t> templ(static_cast<size_t>(side * side), 0);
        CSymbolDlg dialog(765, templ, side, side);
        EXPECT_EQ(dialog.Zoom(), zoom) << side;
        EXPECT_EQ(dialog.Canvas()->width(), side * zoom + 2) << side;
        // The buttons sit 11 pixels below the canvas and 11 pixels apart, whatever the zoom.
        EXPECT_EQ(dialog.OkButton()->geometry().top(), dialog.Canvas()->geometry().bottom() + 11);
        EXPECT_EQ(dialog.CancelButton()->geometry().left(), dialog.OkButton()->geometry().right() + 11);
    }
}

TEST_F(SymbolEditor, StrokesMenusAndUndo)
{
    std::vector<int16_t> templ(9, 0);
    // Only the last cell starts out holding the value passed as the dialog's first argument;
    // erasing writes that value into cells.
    templ[8] = 765;
    CSymbolDlg dialog(765, templ, 3, 3);
    dialog.show();
    SymbolCanvas* canvas = dialog.Canvas();
    // Centre of a cell: one border pixel, then 16 pixels per cell at this zoom, plus half a cell.
    auto at = [](int column, int row) { return QPoint(1 + column * 16 + 8, 1 + row * 16 + 8); };

    // A stroke across the top row erases every pixel it passes, as one undo step.
    EXPECT_FALSE(dialog.UndoAction()->isEnabled());
    QTest::mousePress(canvas, Qt::LeftButton, {}, at(0, 0));
    // The move is built by hand so that it carries the held left button, which continues the
    // stroke.
    QMouseEvent move(QEvent::MouseMove, at(1, 0), canvas->mapToGlobal(at(1, 0)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, at(2, 0));
    // The stroke covered cells 0, 1 and 2 between press and release; the other cells keep their
    // values.
    EXPECT_EQ(templ, (std::vector<int16_t>{765, 765, 765, 0, 0, 0, 0, 0, 765}));
    EXPECT_FALSE(canvas->Stroking());
    // Emitting aboutToShow lets the menu update its undo item before its text and state are read.
    emit dialog.SymbolMenu()->aboutToShow();
    EXPECT_EQ(dialog.UndoAction()->text(), QStringLiteral("&Undo erase pixels\tCtrl+Z"));
    EXPECT_TRUE(dialog.UndoAction()->isEnabled());

    // Moves after the release erase nothing.
    QMouseEvent after(QEvent::MouseMove, at(1, 1), canvas->mapToGlobal(at(1, 1)), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(canvas, &after);
    EXPECT_EQ(templ[4], 0);

    // The context menu: enabled by the pixel's value; erase connected from there.
    std::vector<std::array<bool, 3>> enabled;
    // execMenu runs in place of showing the menu, so each item's enabled state is captured as it
    // would be when the menu appears.
    dialog.execMenu = [&](QMenu&, const QPoint&) {
        enabled.push_back({dialog.ErasePixelAction()->isEnabled(), dialog.EraseConnectedAction()->isEnabled(),
                           dialog.SymbolColorAction()->isEnabled()});
    };
    QTest::mousePress(canvas, Qt::RightButton, {}, at(2, 2));  // erased
    QTest::mousePress(canvas, Qt::RightButton, {}, at(1, 1));  // symbol colour
    // An erased cell offers only the symbol colour; a cell holding the symbol colour offers both
    // erase items but not the colour item.
    EXPECT_EQ(enabled, (std::vector<std::array<bool, 3>>{{false, false, true}, {true, true, false}}));
    // Cell (1, 1) of a template three cells wide is index 1 * 3 + 1 = 4.
    EXPECT_EQ(dialog.ContextPixel(), 4);
    dialog.EraseConnectedAction()->trigger();
    // Cells 3 to 7 all held 0 and connect to cell 4, so the fill erases every remaining cell.
    EXPECT_EQ(templ, std::vector<int16_t>(9, 765));
    EXPECT_EQ(dialog.UndoAction()->text(), QStringLiteral("&Undo erase connected pixels\tCtrl+Z"));

    // Ctrl+Z takes back the last action only; then the item is greyed.
    EXPECT_EQ(dialog.UndoAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    // Undo takes back only the connected erase, returning to the stroke's result, and then has
    // nothing left to undo.
    dialog.UndoAction()->trigger();
    EXPECT_EQ(templ, (std::vector<int16_t>{765, 765, 765, 0, 0, 0, 0, 0, 765}));
    EXPECT_FALSE(dialog.UndoAction()->isEnabled());
    EXPECT_EQ(dialog.UndoAction()->text(), QStringLiteral("&Undo\tCtrl+Z"));
}

TEST_F(SymbolEditor, ThisPixelDefinesTheSymbolColourAsksUnlessSilenced)
{
    std::vector<int16_t> templ(9, 100);
    QStringList asked;
    ui.dialogScript = [&](QDialog& d) {
        if (auto* box = dynamic_cast<CNeverShowDialog*>(&d)) {
            asked << box->windowTitle();
            // Answering yes lets the colour action go on and close the dialog.
            return IDYES;
        }
        return 0;
    };
    {
        CSymbolDlg dialog(765, templ, 3, 3);
        dialog.execMenu = [](QMenu&, const QPoint&) {};
        // Opening the menu at index 5 makes that cell the context pixel the action acts on.
        dialog.OpenContextMenu(5, {});
        dialog.SymbolColorAction()->trigger();
        EXPECT_EQ(dialog.result(), CSymbolDlg::kSymbolColorResult);
        EXPECT_EQ(dialog.ContextPixel(), 5);
    }
    EXPECT_EQ(asked, QStringList{QStringLiteral("Set reference color:")});

    // With symbolcolor set in the no-dialog section, the next dialog skips the question but still
    // ends with the same result.
    app->GetProfile().WriteInt(kNoDialogSection, "symbolcolor", 1);
    CSymbolDlg dialog(765, templ, 3, 3);
    dialog.execMenu = [](QMenu&, const QPoint&) {};
    dialog.OpenContextMenu(1, {});
    dialog.SymbolColorAction()->trigger();
    EXPECT_EQ(dialog.result(), CSymbolDlg::kSymbolColorResult);
    EXPECT_EQ(asked.size(), 1);
}

TEST_F(SymbolEditor, ToleranceDialogStepsAndKeepsTheReachedScore)
{
    std::vector<int> seen;
    // Two matches scoring 0 and 42075, a top of 66096 and a start of 33048; the callback records
    // every threshold the dialog applies.
    CThreshHoldDlg dialog({{1, 1, 0}, {5, 5, 42075}}, 66096, 33048, [&](int t) { seen.push_back(t); });
    EXPECT_EQ(dialog.Slider()->maximum(), 16525);
    // The slider holds thresholds divided by four: 33048 / 4 = 8262, and 42075 / 4 = 10518.75 is
    // truncated to the tick at 10518.
    EXPECT_EQ(dialog.Slider()->value(), 8262);
    EXPECT_EQ(dialog.Slider()->Ticks(), std::vector<int>{10518});
    EXPECT_EQ(dialog.AddNextButton()->toolTip(), QStringLiteral("Add next"));
    EXPECT_EQ(dialog.RemoveNextButton()->toolTip(), QStringLiteral("Remove next"));
    dialog.show();

    // Add next steps to the next match score, 42075, which is 63.66% of 66096 and shows as 63%.
    dialog.AddNextButton()->click();
    EXPECT_EQ(seen, std::vector<int>{42075});
    EXPECT_EQ(Frame()->MessageText(), QStringLiteral("Tolerance: 63%"));

    // A double click counts as a second click.
    QToolButton* remove = dialog.RemoveNextButton();
    const QPoint c = remove->rect().center();
    QTest::mouseClick(remove, Qt::LeftButton, {}, c);
    // Click, then double click, then release: the double click must count as a second step down,
    // so two calls go to 0.
    QMouseEvent twice(QEvent::MouseButtonDblClick, c, remove->mapToGlobal(c), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(remove, &twice);
    QTest::mouseRelease(remove, Qt::LeftButton, {}, c);
    EXPECT_EQ(seen, (std::vector<int>{42075, 0, 0}));

    dialog.AddNextButton()->click();
    dialog.findChild<QPushButton*>(QStringLiteral("1"))->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Reading the slider back would give 10518 * 4 = 42072, but the dialog keeps the exact score
    // it stepped to.
    EXPECT_EQ(dialog.Current(), 42075);  // not 42072 read back from the slider

    dialog.Slider()->setValue(100);
    // A slider value set by hand is applied as value * 4, so 100 gives 400.
    EXPECT_EQ(seen.back(), 400);
}

}  // namespace
