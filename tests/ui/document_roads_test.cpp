// Roads through the document that users take every day: drops, the command line, several
// windows on one document, the crop question and the failures of crop and undo.

#include "appcore/commands/message_box.h"
#include "ui/framework/mdi_child.h"
#include "ui/shell/never_show_dialog.h"
#include "document_fixture.h"

#include <QCheckBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QPointer>
#include <QScrollBar>
#include <QUrl>

#include <string>

using DocumentRoads = DocumentFixture;

namespace {
// The frame's drop handler, reached as the toolkit reaches it at the end of a drag.
struct DropAccess : CMainFrame {
    using CMDIFrameWnd::dropEvent;
};
}  // namespace

// Two local files and one https URL are dropped together: only the local ones open, each in its
// own window, and the active window afterwards is b.bmp's, which is 20 pixels wide.
TEST_F(DocumentRoads, DroppedFilesOpenEachInAWindow)
{
    const QString a = WriteImage(QStringLiteral("a.png"), 40, 30), b = WriteImage(QStringLiteral("b.bmp"), 20, 10);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl(QStringLiteral("https://example.org/c.png"))});
    // The event is built as the toolkit delivers it at the end of a drag. DropAccess's
    // using-declaration makes the protected handler nameable, so the member pointer on the next
    // line can be applied to the real frame.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    (Frame()->*(&DropAccess::dropEvent))(&drop);
    ASSERT_EQ(WindowCount(), 2) << "local files only";
    EXPECT_EQ(Doc()->GetPathName(), QFileInfo(b).absoluteFilePath());
    EXPECT_EQ(Doc()->model.width, 20);
}

TEST_F(DocumentRoads, CommandLineFileOpensAtStartUp)
{
    const QString plot = WriteImage(QStringLiteral("plot.png"));
    // TearDown is run by hand to end the instance SetUp started, so that a new one can start with
    // a file argument. The fixture's TearDown still runs on that new instance after the test.
    TearDown();
    app = std::make_unique<CKoptraApp>();
    // The arguments are in argv form: the program name first, then the file to open at start-up.
    ASSERT_TRUE(app->InitInstance({QStringLiteral("koptra"), plot}));
    ASSERT_EQ(WindowCount(), 1);
    EXPECT_EQ(Doc()->GetTitle(), QStringLiteral("plot.png"));
    EXPECT_EQ(Doc()->model.height, 200);
    EXPECT_TRUE(Frame()->MDIGetActive()->isMaximized());
    EXPECT_EQ(QString::fromStdWString(app->RecentFiles().Entries().front()), QFileInfo(plot).absoluteFilePath());
}

// A quote in a tag's name once hid every level behind it from the nesting check, and 300,000
// levels ran the recursive parser out of stack.
TEST_F(DocumentRoads, ADocumentNestedTooDeepIsRefusedOnEveryRoad)
{
    // The stray quote sits in the last tag before the deep run, so every level under test comes
    // after it. WriteDocument stores this text as data.xml beside a valid PNG.
    std::string xml = "<koptra><view><dataset/><a\">";
    for (int i = 0; i < 300000; ++i) xml += "<a>";
    const QString deep = WriteDocument(QStringLiteral("deep.kpd"), xml);
    // refused holds only when exactly one box shows the reader's message and no window opened. It
    // clears the boxes, so each road starts from an empty list.
    const auto refused = [&] {
        const bool shown = ui.boxes.size() == 1 && ui.boxes[0].text == QStringLiteral("Read error in data.xml");
        ui.boxes.clear();
        return shown && WindowCount() == 0;
    };

    ui.boxes.clear();
    ui.openAnswer = deep;
    Frame()->ExecuteCommand(ID_FILE_OPEN_DOCUMENT);
    EXPECT_TRUE(refused()) << "Open Document";

    // The recent list is filled by hand so that ID_FILE_MRU_FIRST reaches the same file through
    // its first entry.
    app->AddToRecentFileList(deep);
    Frame()->ExecuteCommand(ID_FILE_MRU_FIRST);
    EXPECT_TRUE(refused()) << "the recent list";

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(deep)});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    (Frame()->*(&DropAccess::dropEvent))(&drop);
    EXPECT_TRUE(refused()) << "a drop";

    TearDown();
    app = std::make_unique<CKoptraApp>();
    // On the command line the refusal must end start-up itself, so InitInstance is expected to
    // return false once the box is shown.
    EXPECT_FALSE(app->InitInstance({QStringLiteral("koptra"), deep})) << "start-up ends after the box";
    EXPECT_TRUE(refused()) << "the command line";
}

TEST_F(DocumentRoads, CropUndoAndReloadMoveTheMarkersOfEveryWindow)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    CKoptraView* first = View();
    first->data.markers.axisCount = 1;
    first->data.markers.pixX[0] = 100;
    first->data.markers.pixY[0] = 80;
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_WINDOW_NEW));
    CKoptraView* second = View();
    ASSERT_NE(first, second);
    EXPECT_EQ(second->data.markers, first->data.markers) << "New Window copies the calibration";
    // The second window's x is made different, so the checks show that each window's markers move
    // on their own.
    second->data.markers.pixX[0] = 150;

    const auto positions = [&] {
        return std::vector<int>{first->data.markers.pixX[0], first->data.markers.pixY[0], second->data.markers.pixX[0],
                                second->data.markers.pixY[0]};
    };
    // The crop's top-left corner (10,20) is subtracted from every marker: the first window's
    // (100,80) becomes (90,60) and the second's (150,80) becomes (140,60). Undo and Reload both
    // put back the original pixels.
    Doc()->Crop({10, 20}, {209, 179});
    EXPECT_EQ(positions(), (std::vector<int>{90, 60, 140, 60}));
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_EDIT_UNDO));
    EXPECT_EQ(positions(), (std::vector<int>{100, 80, 150, 80}));
    Doc()->Crop({10, 20}, {209, 179});
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_RELOAD_IMAGE));
    EXPECT_EQ(positions(), (std::vector<int>{100, 80, 150, 80}));
}

// A window record can only be restored by the window that took it: when that window closes,
// the record goes with it, so no later window (possibly at the same address) restores it.
TEST_F(DocumentRoads, ClosingAWindowDropsTheUndoRecordItTook)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    CKoptraView* first = View();
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_WINDOW_NEW));
    CKoptraView* second = View();
    CKoptraDoc* doc = Doc();

    // The record belongs to the second window, so closing the first must leave it on the document.
    second->PushUndoSnapshot(L"pick");
    const QPointer<CKoptraView> closed = first;
    first->GetParentFrame()->close();
    // Closing is deferred, so the nulled QPointer is what shows the view has really gone.
    ASSERT_TRUE(WaitFor([&] { return closed.isNull(); }));
    ASSERT_TRUE(doc->model.undo) << "another window's record stays";

    // The third window keeps a window on the document after the owner closes, so doc is still open
    // for the final checks.
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_WINDOW_NEW));
    CKoptraView* third = View();
    ASSERT_NE(third, second);
    const QPointer<CKoptraView> owner = second;
    second->GetParentFrame()->close();
    ASSERT_TRUE(WaitFor([&] { return owner.isNull(); }));
    EXPECT_FALSE(doc->model.undo);
    EXPECT_FALSE(State(ID_EDIT_UNDO).IsEnabled());
}

TEST_F(DocumentRoads, ScrollArrowsMoveByTheScrollSettingAcrossAndOnePixelDown)
{
    // The arrow step across is the Scroll setting (40). Down it is one pixel, and a page step adds
    // the shown width: 40 + shownWidth.
    app->settings.Scroll = 40;
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("big.png"), 1500, 1200)));
    CKoptraView* view = View();
    // The window is far smaller than the 1500x1200 image, so both bars have range to move.
    view->resize(500, 400);
    view->UpdateLayout();
    // The window's own bars (the panes' lists have theirs too).
    QScrollBar* across = view->HorizontalBar();
    QScrollBar* down = view->VerticalBar();
    across->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    down->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(view->Scroll().h, 40);
    EXPECT_EQ(view->Scroll().v, 1);
    across->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(view->Scroll().h, 40 + view->Layout().shownWidth);
}

TEST_F(DocumentRoads, CropAsksItsQuestionAndOutOfMemoryChangesNothing)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    QString text, caption, check;
    QStringList buttons;
    bool icon = false;
    // The script records the message, caption, check box, icon and every button of the confirm
    // dialog, then answers OK.
    ui.dialogScript = [&](QDialog& d) {
        auto& box = dynamic_cast<CNeverShowDialog&>(d);
        text = box.Message()->text();
        caption = box.windowTitle();
        check = box.CheckBox()->text();
        icon = !box.IconLabel()->isHidden();
        for (int i = 0; i < box.ButtonCount(); ++i) buttons << box.Button(i)->text();
        return IDOK;
    };
    // The corners are given in reverse order and still give 200x160: 209 - 10 + 1 = 200 and 179 -
    // 20 + 1 = 160.
    Doc()->Crop({209, 179}, {10, 20});
    EXPECT_EQ(text, QStringLiteral("Are you sure you want to crop the open image to new width and height of 200x160 pixels?"));
    EXPECT_EQ(caption, QStringLiteral("Crop:"));
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("&Ok"), QStringLiteral("&Cancel")}));
    EXPECT_EQ(check, QStringLiteral("Never ask again"));
    EXPECT_TRUE(icon);
    ASSERT_EQ(Doc()->model.width, 200);

    // An empty bitmap from cropBitmap is how this test makes the second crop fail. The image must
    // stay 200 wide, the first crop's undo record must stay, and undoing it returns to 300.
    Doc()->model.cropBitmap = [](const ImageBitmap&, const PixelRect&) { return ImageBitmap(); };
    const size_t before = ui.boxes.size();
    Doc()->Crop({0, 0}, {9, 9});
    ASSERT_EQ(ui.boxes.size(), before + 1);
    EXPECT_EQ(ui.boxes.back().text, QStringLiteral("Out of memory..."));
    EXPECT_EQ(ui.boxes.back().caption, QStringLiteral("Error:"));
    EXPECT_EQ(ui.boxes.back().type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(Doc()->model.width, 200) << "the image stays";
    EXPECT_EQ(State(ID_EDIT_UNDO).Text().value_or(QString()), QStringLiteral("Undo crop\tCtrl+Z")) << "and the earlier record";
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_EDIT_UNDO));
    EXPECT_EQ(Doc()->model.width, 300);
}

TEST_F(DocumentRoads, UndoOfARecordThatLostItsImageSaysSo)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    Doc()->Crop({10, 20}, {209, 179});
    // The cast relies on the top record being the crop's ImageSnapshot. Emptying its image leaves
    // undo nothing to restore: a box reports it, the width stays 200, and the record is dropped.
    static_cast<ImageSnapshot*>(Doc()->model.undo.get())->image = ImageBitmap();
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_EDIT_UNDO));
    ASSERT_FALSE(ui.boxes.empty());
    EXPECT_EQ(ui.boxes.back().text, QStringLiteral("Undo failed: Cannot allocate memory."));
    EXPECT_EQ(ui.boxes.back().caption, QStringLiteral("Error"));
    EXPECT_EQ(ui.boxes.back().type, MB_OK | MB_ICONERROR);
    EXPECT_EQ(Doc()->model.width, 200);
    EXPECT_NE(Frame()->MessageText(), QStringLiteral("Undo complete"));
    EXPECT_FALSE(State(ID_EDIT_UNDO).IsEnabled());
}

// Closing one of several windows asks (as the last window does) only when the document is
// modified and the window holds work that no other window has.
TEST_F(DocumentRoads, ClosingOneOfSeveralWindowsAsksWhenItsOwnWorkWouldBeLost)
{
    ASSERT_TRUE(app->OpenDocumentFile(WriteImage(QStringLiteral("plot.png"))));
    CKoptraView* first = View();
    // This calibration is what New Window copies into each later window.
    first->data.axisSet = 1;
    first->data.markers.axisCount = 3;
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_WINDOW_NEW));
    CKoptraView* second = View();
    // The second window takes a record and adds a point, so it holds work that no other window
    // has.
    second->PushUndoSnapshot(L"pick");
    second->data.dataSets.AddPoint(5, 5, 0, 0);
    ui.boxes.clear();

    ui.messageAnswer = IDCANCEL;
    second->GetParentFrame()->close();
    // One pass of the event loop lets the cancelled close finish; both windows are still there
    // afterwards.
    QCoreApplication::processEvents();
    EXPECT_EQ(WindowCount(), 2) << "Cancel keeps the window and its point";
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("Save changes to plot.png?"));

    // A window with only the calibration it copied loses nothing.
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_WINDOW_NEW));
    // This window holds only the copied calibration, so it closes without a box and the box count
    // stays at one.
    const QPointer<CKoptraView> copy = View();
    copy->GetParentFrame()->close();
    ASSERT_TRUE(WaitFor([&] { return copy.isNull(); }));
    EXPECT_EQ(ui.boxes.size(), 1u);

    // No closes the window without saving. The document keeps its modified flag because other
    // windows remain on it.
    ui.messageAnswer = IDNO;
    const QPointer<CKoptraView> closed = second;
    second->GetParentFrame()->close();
    ASSERT_TRUE(WaitFor([&] { return closed.isNull(); })) << "No lets the point go";
    EXPECT_EQ(ui.boxes.size(), 2u);
    EXPECT_TRUE(Doc()->IsModified());
}
