/*
 * Tests the multi-window document framework with the test document and view types from AppFixture.
 * Each test starts the application, creates documents with NewDocument or opens real files, and
 * checks windows, menus and documents through the frame, through the count in TestDocument::alive
 * and through the message boxes that the scripted ui recorded. Window closes finish in the event
 * loop, so every check after a close waits for its result with WaitFor. The areas covered are
 * shared documents across windows, the order in which commands are routed, update hooks and
 * shortcuts, menu bar contents, activation after a close, the Windows dialog, recent files and
 * save prompts.
 */
#include "app_fixture.h"

#include "appcore/commands/message_box.h"
#include "ui/framework/mdi_child.h"
#include "ui/framework/windows_dialog.h"

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryFile>
#include <QTest>

namespace {

// Returns the submenu whose title matches exactly, ampersand included, or nullptr if no title
// matches.
QMenu* MenuTitled(QMenuBar* bar, const QString& title)
{
    for (QAction* a : bar->actions())
        if (a->menu() && a->text() == title) return a->menu();
    return nullptr;
}

// Lists every top-level title, including actions that have no submenu, so any extra entry makes
// the comparison fail.
QStringList MenuTitles(QMenuBar* bar)
{
    QStringList titles;
    for (QAction* a : bar->actions()) titles << a->text();
    return titles;
}

}  // namespace

using Framework = AppFixture;

TEST_F(Framework, NewWindowSharesTheDocumentAndTheLastCloseDeletesIt)
{
    StartApp();
    CDocument* document = NewDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetTitle(), QStringLiteral("Test1"));
    EXPECT_TRUE(Frame()->MDIGetActive()->isMaximized()) << "the first window opens maximized";

    // A new window adds a second view on the same document, and its title gets the suffix :2.
    EXPECT_TRUE(Frame()->ExecuteCommand(ID_WINDOW_NEW));
    ASSERT_EQ(document->GetViews().size(), 2u);
    EXPECT_EQ(WindowCount(), 2);
    EXPECT_EQ(Frame()->MDIGetActive()->windowTitle(), QStringLiteral("Test1:2"));
    EXPECT_EQ(TestDocument::alive, 1);

    // The close completes in the event loop, so the view count is polled instead of checked at
    // once.
    Frame()->MDIGetActive()->close();
    ASSERT_TRUE(WaitFor([&] { return document->GetViews().size() == 1; }));
    EXPECT_EQ(WindowCount(), 1);
    EXPECT_EQ(TestDocument::alive, 1) << "closing one of two windows keeps the document";
    EXPECT_EQ(document->GetViews().size(), 1u);
    // With one window left, the :2 suffix is dropped from the title.
    EXPECT_EQ(Frame()->ChildFrames().front()->windowTitle(), QStringLiteral("Test1"));

    Frame()->ChildFrames().front()->close();
    ASSERT_TRUE(WaitFor([&] { return TestDocument::alive == 0; })) << "the last close deletes it";
    EXPECT_EQ(WindowCount(), 0);
    EXPECT_TRUE(app->GetDocTemplate()->Documents().empty());
}

TEST_F(Framework, RouteOrderFirstHandlerWinsAndUnhandledIsDisabled)
{
    StartApp();
    ASSERT_NE(NewDocument(), nullptr);
    TestView* view = ActiveView();
    std::vector<const char*> calls;
    // The handler is registered on the view, which is first in the routing order.
    view->OnCommand(ID_SELECT_ALL, [&] { calls.push_back("view"); });

    // The view comes before the frame, which comes before the application.
    CCmdUI state = Frame()->QueryCommand(ID_SELECT_ALL);
    EXPECT_TRUE(state.IsEnabled());
    EXPECT_TRUE(Frame()->ExecuteCommand(ID_SELECT_ALL));
    // Only the view's handler ran, so the frame and the application never saw the command.
    EXPECT_EQ(calls, std::vector<const char*>{"view"});

    // Frame commands still reach the frame with a view in front.
    EXPECT_TRUE(Frame()->QueryCommand(ID_VIEW_STATUS_BAR).IsEnabled());
    // The application answers last.
    EXPECT_TRUE(Frame()->QueryCommand(ID_HELP).IsEnabled());

    // Nobody handles these yet: disabled, and dispatch refuses them.
    for (int id : {ID_EDIT_UNDO, ID_FILE_SAVE, ID_MODE_CROP}) {
        EXPECT_FALSE(Frame()->QueryCommand(id).IsEnabled()) << id;
        EXPECT_FALSE(Frame()->ExecuteCommand(id)) << id;
        Frame()->UpdateAllActions();
        EXPECT_FALSE(Frame()->Action(id)->isEnabled()) << id;
    }
}

TEST_F(Framework, UpdateHookTextShowsWhenTheMenuOpensAndDisabledShortcutsDoNothing)
{
    StartApp();
    ASSERT_NE(NewDocument(), nullptr);
    TestView* view = ActiveView();
    bool undoable = false;
    int undos = 0;
    // The update hook decides both the enabled state and the text, based on undoable.
    view->OnCommand(ID_EDIT_UNDO, [&] { ++undos; }, [&](CCmdUI& ui) {
        ui.Enable(undoable);
        ui.SetText(undoable ? QStringLiteral("Undo crop\tCtrl+Z") : QStringLiteral("Undo\tCtrl+Z"));
    });

    QMenu* edit = MenuTitled(Frame()->menuBar(), QStringLiteral("&Edit"));
    ASSERT_NE(edit, nullptr);
    undoable = true;
    // Emitting aboutToShow runs the update hooks the way a real menu opening would. The action
    // text drops the shortcut part after the tab.
    emit edit->aboutToShow();
    EXPECT_EQ(Frame()->Action(ID_EDIT_UNDO)->text(), QStringLiteral("Undo crop"));
    EXPECT_TRUE(Frame()->Action(ID_EDIT_UNDO)->isEnabled());

    // Shortcuts work only in the active window, so the test waits until the frame really is
    // active.
    QApplication::setActiveWindow(Frame());
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == Frame(); }));
    QTest::keyClick(Frame(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undos, 1);

    // The action still looks enabled, but the state has changed since: the key does nothing.
    undoable = false;
    // The action is forced back to enabled. Because the undos count stays at 1, the shortcut must
    // check the state again before it dispatches.
    Frame()->Action(ID_EDIT_UNDO)->setEnabled(true);
    QTest::keyClick(Frame(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(Frame()->Action(ID_EDIT_UNDO)->text(), QStringLiteral("Undo")) << "updated after the command";
}

TEST_F(Framework, MenuBarFollowsDocumentWindows)
{
    StartApp();
    // With no document open, only these three menus are shown.
    const QStringList shortMenus{QStringLiteral("&File"), QStringLiteral("&View"), QStringLiteral("&Help")};
    EXPECT_EQ(MenuTitles(Frame()->menuBar()), shortMenus);
    ASSERT_NE(NewDocument(), nullptr);
    // Opening a document adds the document menus, for 8 in all, Window among them.
    EXPECT_EQ(MenuTitles(Frame()->menuBar()).size(), 8);
    EXPECT_NE(MenuTitled(Frame()->menuBar(), QStringLiteral("&Window")), nullptr);
    Frame()->MDIGetActive()->close();
    ASSERT_TRUE(WaitFor([&] { return MenuTitles(Frame()->menuBar()) == shortMenus; }));
}

TEST_F(Framework, ClosingTheActiveWindowActivatesTheOneActiveBeforeIt)
{
    StartApp();
    std::vector<CDocument*> documents;
    for (int i = 0; i < 3; ++i) documents.push_back(NewDocument());
    QMdiArea* area = Frame()->findChild<QMdiArea*>();
    // The second window is made active before ID_WINDOW_NEW, so the new window opens on Test2.
    area->setActiveSubWindow(Frame()->ChildFrames()[1]);
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_WINDOW_NEW));
    ASSERT_EQ(Frame()->MDIGetActive()->windowTitle(), QStringLiteral("Test2:2"));
    Frame()->MDIGetActive()->close();
    ASSERT_TRUE(WaitFor([&] { return WindowCount() == 3; }));
    ASSERT_NE(Frame()->MDIGetActive(), nullptr);
    // After the close, activation returns to the window that was active before, which is Test2's
    // first window.
    EXPECT_EQ(Frame()->MDIGetActive()->GetActiveDocument(), documents[1]);
}

TEST_F(Framework, WindowListAndTheWindowsDialogCommand)
{
    StartApp();
    ASSERT_NE(NewDocument(), nullptr);
    ASSERT_NE(NewDocument(), nullptr);
    QMenu* window = MenuTitled(Frame()->menuBar(), QStringLiteral("&Window"));
    ASSERT_NE(window, nullptr);
    // The window list is built when the menu is about to open, so it is triggered here before the
    // entries are read.
    emit window->aboutToShow();
    QStringList texts;
    for (QAction* a : window->actions()) texts << a->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("&1 Test1")));
    EXPECT_TRUE(texts.contains(QStringLiteral("&2 Test2")));
    EXPECT_EQ(texts.last(), QStringLiteral("Windows..."));
    EXPECT_TRUE(Frame()->QueryCommand(ID_WINDOW_MANAGER).IsEnabled());
    EXPECT_TRUE(Frame()->QueryCommand(ID_WINDOW_CASCADE).IsEnabled());
}

TEST_F(Framework, WindowsDialogKeepsOkAsTheDefaultAfterClosingWindows)
{
    StartApp();
    for (int i = 0; i < 3; ++i) ASSERT_NE(NewDocument(), nullptr);
    // The dialog is built directly, so its buttons and list can be used without running it
    // modally.
    WindowsDialog dialog(Frame()->MdiArea(), Frame());
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &dialog; }));
    auto* list = dialog.findChild<QListWidget*>();
    QPushButton* closeButton = nullptr;
    QPushButton* ok = nullptr;
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("&Close Window(s)")) closeButton = b;
        if (b->text() == QStringLiteral("OK")) ok = b;
    }
    ASSERT_TRUE(list && closeButton && ok);
    EXPECT_TRUE(ok->isDefault());

    list->setCurrentRow(0);
    QTest::mouseClick(closeButton, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return WindowCount() == 2; }));
    EXPECT_EQ(list->count(), 2);
    // Clicking a button must not take the default role away from OK.
    EXPECT_TRUE(ok->isDefault()) << "clicking Close Window(s) does not make it the default";

    // Return goes to the widget that has focus, or to the dialog if none does, and must act as OK.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible()) << "Enter means OK";
    QCoreApplication::processEvents();
    EXPECT_EQ(WindowCount(), 2) << "Enter closes nothing more";
}

TEST_F(Framework, OpeningAnOpenPathActivatesItsWindowAndRecentFilesRemember)
{
    StartApp();
    // The XXXXXX part is filled in by QTemporaryFile. The files live in the test's settings folder
    // and are removed with it.
    QTemporaryFile a(settings.Path() + QStringLiteral("/aXXXXXX.tst")), b(settings.Path() + QStringLiteral("/bXXXXXX.tst"));
    ASSERT_TRUE(a.open() && b.open());
    CDocument* first = app->OpenDocumentFile(a.fileName());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetTitle(), QFileInfo(a.fileName()).fileName());
    ASSERT_NE(app->OpenDocumentFile(b.fileName()), nullptr);
    EXPECT_EQ(WindowCount(), 2);

    // Opening a path that is already open returns its document and activates its window instead of
    // opening a second one.
    EXPECT_EQ(app->OpenDocumentFile(a.fileName()), first);
    EXPECT_EQ(WindowCount(), 2) << "no second window on the same path";
    EXPECT_EQ(Frame()->GetActiveDocument(), first);

    ASSERT_EQ(app->RecentFiles().Entries().size(), 2u);
    // Recent files are listed newest first, so b, opened last, is entry 0 and appears in the menu
    // as "&1 " plus its path.
    EXPECT_EQ(QString::fromStdWString(app->RecentFiles().Entries()[0]), b.fileName());
    QAction* mru = Frame()->Action(ID_FILE_MRU_FIRST);
    EXPECT_TRUE(mru->isVisible());
    EXPECT_EQ(mru->text(), QStringLiteral("&1 ") + b.fileName());
    // There are only two entries, so the third recent-file action stays hidden.
    EXPECT_FALSE(Frame()->Action(ID_FILE_MRU_FIRST + 2)->isVisible());

    // A recent entry that no longer opens leaves the list.
    const QString gone = a.fileName();
    a.close();
    a.remove();
    for (CMDIChildWnd* f : Frame()->ChildFrames()) f->close();
    ASSERT_TRUE(WaitFor([&] { return TestDocument::alive == 0; }));
    // Entry 2 is a's path, which was deleted above. The open fails, and the entry is removed from
    // the list.
    EXPECT_TRUE(Frame()->ExecuteCommand(ID_FILE_MRU_FIRST + 1));
    EXPECT_EQ(app->RecentFiles().Entries().size(), 1u);
    EXPECT_EQ(WindowCount(), 0);

    // A restart reads the list back from settings.
    StopApp();
    StartApp();
    ASSERT_EQ(app->RecentFiles().Entries().size(), 1u) << "the list returns at the next start";
    EXPECT_EQ(QString::fromStdWString(app->RecentFiles().Entries()[0]), b.fileName());
}

TEST_F(Framework, AModifiedDocumentAsksBeforeItsLastWindowOrOneWithWorkOfItsOwnCloses)
{
    StartApp();
    auto* document = static_cast<TestDocument*>(NewDocument());
    ASSERT_NE(document, nullptr);
    // Two new windows give the document three views.
    for (int i = 0; i < 2; ++i) Frame()->ExecuteCommand(ID_WINDOW_NEW);
    document->SetModifiedFlag();

    Frame()->MDIGetActive()->close();
    ASSERT_TRUE(WaitFor([&] { return document->GetViews().size() == 2; }));
    EXPECT_TRUE(ui.boxes.empty()) << "not the last window, and no work of its own: no question";

    // A window whose own work would go asks although others stay.
    document->viewsHoldWork = true;
    ui.messageAnswer = IDNO;
    Frame()->MDIGetActive()->close();
    ASSERT_TRUE(WaitFor([&] { return document->GetViews().size() == 1; })) << "No lets its work go";
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(document->saves, 0);
    EXPECT_TRUE(document->IsModified());

    ui.messageAnswer = IDCANCEL;
    Frame()->MDIGetActive()->close();
    QCoreApplication::processEvents();
    // Cancel leaves one window (of the two left), because the answer keeps it open.
    EXPECT_EQ(WindowCount(), 1) << "Cancel keeps the window";
    ASSERT_EQ(ui.boxes.size(), 2u);
    for (const auto& box : ui.boxes) EXPECT_EQ(box.text, QStringLiteral("Save changes to Test1?"));

    // Exiting asks as well; Cancel keeps the program open.
    EXPECT_FALSE(Frame()->close());
    EXPECT_EQ(ui.boxes.size(), 3u);

    ui.messageAnswer = IDYES;
    // Yes goes on to save to this path. The document is then destroyed, and the path becomes a
    // recent file.
    ui.saveAnswer = settings.Path() + QStringLiteral("/saved.tst");
    Frame()->MDIGetActive()->close();
    ASSERT_TRUE(WaitFor([&] { return TestDocument::alive == 0; }));
    EXPECT_EQ(app->RecentFiles().Entries().size(), 1u) << "the saved name became a recent file";
}
