/*
 * Keeps the MDI area of child frames and turns a command table into one action per command, whose
 * clicks and keys go through ExecuteCommand along a route of active view, its document, its child
 * frame, this frame and the application. The same route gives each action its enabled, checked and
 * text state, refreshed every 200 ms by a timer, as each menu opens, after each command and on
 * each change of active window. The menu bar swaps between a short set and a document set
 * depending on whether any sub window exists. CreateActions must run before SetMenus and
 * CreateToolBar, which look actions up by id.
 */
#include "ui/framework/mdi_frame.h"

#include "appcore/commands/command_ids.h"
#include "appcore/geometry/work_area.h"
#include "ui/framework/busy_scope.h"
#include "ui/framework/disabled_icon.h"
#include "ui/framework/doc_template.h"
#include "ui/framework/document.h"
#include "ui/framework/mdi_child.h"
#include "ui/framework/view.h"
#include "ui/framework/win_app.h"
#include "ui/framework/windows_dialog.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>

namespace {

const QString kReady = QStringLiteral("Ready");
constexpr int kIdleUpdateMs = 200;

// Text before the first line feed, or all of it when there is none: "Saved\nDetails" gives
// "Saved".
QString FirstLine(const QString& text)
{
    const qsizetype cut = text.indexOf(u'\n');
    return cut < 0 ? text : text.left(cut);
}

// "&Save\tCtrl+S" → "&Save": the key text comes from the action's shortcut.
QString MenuLabel(const QString& text)
{
    const qsizetype tab = text.indexOf(u'\t');
    return tab < 0 ? text : text.left(tab);
}

}  // namespace

CMDIFrameWnd::CMDIFrameWnd(QWidget* parent)
    : QMainWindow(parent), mdiArea_(new QMdiArea(this)), messageLabel_(new QLabel(kReady, this)),
      idleTimer_(new QTimer(this))
{
    mdiArea_->setObjectName(QStringLiteral("mdiArea"));
    // A closing window hands over to the one active before it, not to its neighbour in creation order.
    mdiArea_->setActivationOrder(QMdiArea::ActivationHistoryOrder);
    setCentralWidget(mdiArea_);
    // Stretch 1 lets the message label take the status bar's free width.
    statusBar()->addWidget(messageLabel_, 1);
    setAcceptDrops(true);
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, &CMDIFrameWnd::OnSubWindowActivated);

    // Toolbars and shortcuts follow state that changes outside commands (clicks in a view).
    connect(idleTimer_, &QTimer::timeout, this, &CMDIFrameWnd::UpdateAllActions);
    idleTimer_->start(kIdleUpdateMs);

    // Window > New opens another frame only when the active document has a template and allows
    // another view; the update hook enables the item for any active document, so in the other
    // cases a click does nothing.
    OnCommand(ID_WINDOW_NEW, [this] {
        if (CDocument* document = GetActiveDocument())
            if (document->GetDocTemplate() && document->CanOpenAnotherView()) {
                CDocTemplate* t = document->GetDocTemplate();
                t->InitialUpdateFrame(t->CreateNewFrame(document));
            }
    }, [this](CCmdUI& ui) { ui.Enable(GetActiveDocument() != nullptr); });
    // Cascade and Tile are enabled whenever a sub window exists, hidden or minimized ones
    // included; CascadeChildren returns early when none is visible and normal.
    OnCommand(ID_WINDOW_CASCADE, [this] { CascadeChildren(); },
              [this](CCmdUI& ui) { ui.Enable(!mdiArea_->subWindowList().isEmpty()); });
    OnCommand(ID_WINDOW_TILE, [this] { mdiArea_->tileSubWindows(); },
              [this](CCmdUI& ui) { ui.Enable(!mdiArea_->subWindowList().isEmpty()); });
    OnCommand(ID_WINDOW_MANAGER, [this] { ShowWindowsDialog(); });
}

CMDIFrameWnd::~CMDIFrameWnd()
{
    // The area outlives this part of the object; its signals must not reach a half-destroyed frame.
    disconnect(mdiArea_, nullptr, this, nullptr);
    // The timer is stopped so no UpdateAllActions tick runs while the frame is torn down.
    idleTimer_->stop();
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const
{
    // A sub window that is not a CMDIChildWnd casts to null and counts as no active frame.
    return qobject_cast<CMDIChildWnd*>(mdiArea_->currentSubWindow());
}

CView* CMDIFrameWnd::GetActiveView() const
{
    CMDIChildWnd* frame = MDIGetActive();
    return frame ? frame->GetActiveView() : nullptr;
}

CDocument* CMDIFrameWnd::GetActiveDocument() const
{
    CView* view = GetActiveView();
    return view ? view->GetDocument() : nullptr;
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::ChildFrames() const
{
    std::vector<CMDIChildWnd*> frames;
    // Sub windows of other types are skipped; the order is the area's default, creation order.
    for (QMdiSubWindow* w : mdiArea_->subWindowList())
        if (auto* frame = qobject_cast<CMDIChildWnd*>(w)) frames.push_back(frame);
    return frames;
}

// For each command the label loses its key text, shortcuts are parsed in portable form, the whole
// prompt is the status tip and the part after its first line feed the tool tip: "Save the
// document\nSave" gives tool tip "Save", and the status bar shows only "Save the document".
void CMDIFrameWnd::CreateActions(std::span<const CommandInfo> commands)
{
    for (const CommandInfo& c : commands) {
        auto* action = new QAction(MenuLabel(QString::fromUtf8(c.menuText)), this);
        const QString shortcuts = QString::fromUtf8(c.shortcuts);
        if (!shortcuts.isEmpty()) action->setShortcuts(QKeySequence::listFromString(shortcuts, QKeySequence::PortableText));
        const QString prompt = QString::fromUtf8(c.prompt);
        action->setStatusTip(prompt);
        const qsizetype newline = prompt.indexOf(u'\n');
        if (newline >= 0) action->setToolTip(prompt.mid(newline + 1));
        if (c.icon && *c.icon) action->setIcon(IconWithDisabledLook(QString::fromUtf8(c.icon)));
        // Disabled until the first state update asks the route.
        action->setEnabled(false);
        const int id = c.id;
        // Menu, key and button all go through ExecuteCommand, so each gets the same state check
        // and route.
        connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
        // In the frame itself, so the keys work whatever menu shows and wherever the focus is.
        addAction(action);
        actions_[id] = action;
        baseTexts_[action] = action->text();
    }
    // Recent-file actions get ids ID_FILE_MRU_FIRST + i, start hidden and are not added to the
    // frame, so they take no keys; being in actions_, they are routed and updated like any
    // command, and RefreshRecentFiles labels and shows them.
    for (int i = 0; i < CWinApp::kRecentFileCount; ++i) {
        const int id = ID_FILE_MRU_FIRST + i;
        auto* action = new QAction(this);
        action->setStatusTip(QStringLiteral("Open this document"));
        action->setVisible(false);
        connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
        actions_[id] = action;
        recentFileActions_.push_back(action);
    }
}

QAction* CMDIFrameWnd::Action(int id) const
{
    const auto it = actions_.find(id);
    // Null for an id CreateActions never saw; menus and toolbars then leave it out.
    return it == actions_.end() ? nullptr : it->second;
}

void CMDIFrameWnd::FillMenu(QMenu* menu, std::span<const MenuItem> items)
{
    for (const MenuItem& item : items) {
        // Special ids mark a separator, a submenu (filled by recursion), the recent-file entries
        // and the place of the window list; any other id is a command's action.
        switch (item.id) {
        case kSeparator: menu->addSeparator(); break;
        case kSubmenu: FillMenu(menu->addMenu(QString::fromUtf8(item.title)), item.items); break;
        case kRecentFilesSlot:
            for (QAction* a : recentFileActions_) menu->addAction(a);
            break;
        case kWindowListSlot:
            // RebuildWindowList inserts the window entries before this separator each time the
            // menu opens.
            windowListEnd_ = menu->addSeparator();
            connect(menu, &QMenu::aboutToShow, this, [this, menu] { RebuildWindowList(menu); });
            break;
        default:
            if (QAction* a = Action(item.id)) menu->addAction(a);
            break;
        }
    }
    // Every menu, submenus too since the recursion reaches here, refreshes just its own actions as
    // it opens, so their state is current between timer ticks.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateActions(menu->actions()); });
    // A closing menu leaves the idle text, also when no item was hovered; a command chosen from
    // it runs after this and sets its own text.
    connect(menu, &QMenu::aboutToHide, this, [this] { SetMessageText(kReady); });
}

void CMDIFrameWnd::SetMenus(std::span<const MenuLayout> shortMenus, std::span<const MenuLayout> documentMenus)
{
    const auto build = [this](std::span<const MenuLayout> layouts, std::vector<QMenu*>& menus) {
        for (const MenuLayout& layout : layouts) {
            auto* menu = new QMenu(QString::fromUtf8(layout.title), this);
            FillMenu(menu, layout.items);
            menus.push_back(menu);
        }
    };
    // Both sets are built once and belong to the frame, so swapping them on the menu bar only
    // removes and adds them.
    build(shortMenus, shortMenus_);
    build(documentMenus, documentMenus_);
    // Recorded from the current state so UpdateMenuBar acts only on a real change.
    showingDocumentMenus_ = !mdiArea_->subWindowList().isEmpty();
    for (QMenu* m : showingDocumentMenus_ ? documentMenus_ : shortMenus_) menuBar()->addMenu(m);
    RefreshRecentFiles();
}

QToolBar* CMDIFrameWnd::CreateToolBar(const QString& objectName, const QString& title, std::span<const int> buttons)
{
    auto* bar = new QToolBar(title, this);
    bar->setObjectName(objectName);
    bar->setIconSize(QSize(16, 16));
    for (int id : buttons) {
        if (id == kSeparator) bar->addSeparator();
        else if (QAction* a = Action(id)) bar->addAction(a);
    }
    addToolBar(Qt::TopToolBarArea, bar);
    return bar;
}

// With an active frame showing a view of a document the route has five targets; with no child
// frame only this frame and the application; a frame without a view gives frame, this,
// application.
std::vector<CCmdTarget*> CMDIFrameWnd::CommandRoute() const
{
    std::vector<CCmdTarget*> route;
    if (CMDIChildWnd* frame = MDIGetActive()) {
        if (CView* view = frame->GetActiveView()) {
            route.push_back(view);
            if (CDocument* document = view->GetDocument()) route.push_back(document);
        }
        route.push_back(frame);
    }
    route.push_back(const_cast<CMDIFrameWnd*>(this));
    if (CWinApp* app = CWinApp::Instance()) route.push_back(app);
    return route;
}

CCmdUI CMDIFrameWnd::QueryCommand(int id) const
{
    // The first target whose OnUpdateCmdUI returns true decides the state; later targets are not
    // asked.
    CCmdUI ui(id);
    for (CCmdTarget* target : CommandRoute())
        if (target->OnUpdateCmdUI(ui)) break;
    return ui;
}

bool CMDIFrameWnd::ExecuteCommand(int id)
{
    // Asked again here: a key or a button must not run a command that is disabled by now.
    bool ran = false;
    if (QueryCommand(id).IsEnabled()) {
        // What an earlier command said (a failure, say) is over once another one runs.
        SetMessageText(kReady);
        for (CCmdTarget* target : CommandRoute()) {
            if (target->OnCmdMsg(id)) {
                ran = true;
                break;
            }
        }
    }
    // Refreshed even when nothing ran, since a command may change documents, frames or what is
    // selected.
    UpdateAllActions();
    return ran;
}

void CMDIFrameWnd::ApplyState(QAction* action, const CCmdUI& ui)
{
    action->setEnabled(ui.IsEnabled());
    // An action becomes checkable the first time its state is checked and stays so, so a later
    // unchecked state clears the mark.
    if (ui.IsChecked() && !action->isCheckable()) action->setCheckable(true);
    if (action->isCheckable()) action->setChecked(ui.IsChecked());
    if (ui.Text()) {
        const QString label = MenuLabel(*ui.Text());
        if (action->text() != label) action->setText(label);
    }
}

void CMDIFrameWnd::UpdateActions(const QList<QAction*>& actions)
{
    // Only actions shown in this menu are queried: opening the File menu asks nothing of the
    // Window commands.
    for (const auto& [id, action] : actions_)
        if (actions.contains(action)) ApplyState(action, QueryCommand(id));
}

void CMDIFrameWnd::UpdateAllActions()
{
    for (const auto& [id, action] : actions_) ApplyState(action, QueryCommand(id));
}

void CMDIFrameWnd::SetMessageText(const QString& text)
{
    // Only the idle text gives way to a BusyScope's text; any other text is shown as given, cut to
    // its first line.
    const QString busy = text == kReady ? BusyScope::Doing() : QString();
    const QString line = FirstLine(busy.isEmpty() ? text : busy);
    if (messageLabel_->text() != line) messageLabel_->setText(line);
}

void CMDIFrameWnd::ShowIdleText() { SetMessageText(kReady); }

QString CMDIFrameWnd::MessageText() const { return messageLabel_->text(); }

void CMDIFrameWnd::RefreshRecentFiles()
{
    CWinApp* app = CWinApp::Instance();
    // Without an application the list is empty and every recent-file entry is hidden.
    const auto& entries = app ? app->RecentFiles().Entries() : std::vector<std::wstring>{};
    for (size_t i = 0; i < recentFileActions_.size(); ++i) {
        QAction* action = recentFileActions_[i];
        const bool used = i < entries.size();
        action->setVisible(used);
        if (used) {
            const QString path = QDir::toNativeSeparators(QString::fromStdWString(entries[i]));
            // Entry 2 "C:/a&b.txt" becomes "&2 C:\a&&b.txt" on Windows: the doubled ampersand
            // stays literal and the digit is the mnemonic.
            action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QString(path).replace(u'&', QLatin1String("&&"))));
        }
    }
}

void CMDIFrameWnd::AddChildFrame(CMDIChildWnd* frame)
{
    // The program's icon, also in the menu bar while the window is maximized (the toolkit
    // otherwise draws its own logo there).
    frame->setWindowIcon(windowIcon());
    mdiArea_->addSubWindow(frame);
    // The area forgets a deleted window only after its destructor; look again once it is gone.
    connect(frame, &QObject::destroyed, this, [this] {
        // The zero-length timer waits until the area has dropped the window, so the short menus
        // can return when it was the last.
        QTimer::singleShot(0, this, [this] {
            UpdateMenuBar();
            UpdateAllActions();
        });
    });
    // The first child frame switches the bar to the document menus.
    UpdateMenuBar();
}

void CMDIFrameWnd::UpdateMenuBar()
{
    const bool wantDocument = !mdiArea_->subWindowList().isEmpty();
    // No change leaves the menu bar alone, so this can be called on every activation and close.
    if (wantDocument == showingDocumentMenus_) return;
    showingDocumentMenus_ = wantDocument;
    menuBar()->clear();
    for (QMenu* m : wantDocument ? documentMenus_ : shortMenus_) menuBar()->addMenu(m);
}

void CMDIFrameWnd::RebuildWindowList(QMenu* menu)
{
    // Entries are rebuilt on each opening, so titles, numbers and the check mark follow the
    // current windows.
    for (QAction* a : windowListActions_) {
        menu->removeAction(a);
        a->deleteLater();
    }
    windowListActions_.clear();
    const QList<QMdiSubWindow*> windows = mdiArea_->subWindowList();
    QAction* before = windowListEnd_;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* window = windows[i];
        // Numbered from 1 in the area's creation order, e.g. "&1 Report".
        auto* action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(window->windowTitle()), menu);
        action->setCheckable(true);
        action->setChecked(window == mdiArea_->currentSubWindow());
        connect(action, &QAction::triggered, this, [this, window] {
            // The window may have closed since the menu opened; only a window the area still lists
            // is activated.
            if (mdiArea_->subWindowList().contains(window)) mdiArea_->setActiveSubWindow(window);
        });
        menu->insertAction(before, action);
        windowListActions_.push_back(action);
    }
}

void CMDIFrameWnd::OnSubWindowActivated(QMdiSubWindow* window)
{
    // Each view learns whether its frame is the newly active one; a null window gives false to all
    // of them.
    for (CMDIChildWnd* frame : ChildFrames())
        if (CView* view = frame->GetActiveView()) view->OnActivateView(frame == window);
    UpdateMenuBar();
    UpdateAllActions();
    // Subclasses hear of the change after views, menus and action states are current.
    OnActiveFrameChanged();
}

void CMDIFrameWnd::CascadeChildren()
{
    // The toolkit's cascade sizes each window to its size hint, a bare title bar for a view.
    QMdiSubWindow* active = mdiArea_->currentSubWindow();
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : mdiArea_->subWindowList(QMdiArea::CreationOrder))
        if (w->isVisible() && !w->isMinimized() && w != active) windows << w;
    if (active && active->isVisible() && !active->isMinimized()) windows << active;  // last: on top
    if (windows.isEmpty()) return;

    QStyleOptionTitleBar option;
    option.initFrom(windows.front());
    // Each window is offset by one title bar height in the current style.
    const int step = windows.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, windows.front());
    const QSize area = mdiArea_->viewport()->size();
    const QSize least = windows.front()->minimumSizeHint();
    // rects[i] is used for windows[i], so CascadeWindows must give one rect per window asked for.
    const std::vector<WindowRect> rects =
        CascadeWindows(static_cast<int>(windows.size()), area.width(), area.height(), step, least.width(), least.height());
    for (qsizetype i = 0; i < windows.size(); ++i) {
        QMdiSubWindow* w = windows[i];
        if (w->isMaximized()) w->showNormal();
        const WindowRect& r = rects[static_cast<size_t>(i)];
        w->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
        // Raised in list order, so the active window, added last, ends on top.
        w->raise();
    }
    // Activation goes back to the window that was active before the cascade.
    if (active) mdiArea_->setActiveSubWindow(active);
}

void CMDIFrameWnd::ShowWindowsDialog()
{
    // Modal; returns when the dialog closes.
    WindowsDialog dialog(mdiArea_, this);
    dialog.exec();
}

bool CMDIFrameWnd::event(QEvent* event)
{
    // Hovered actions send their status tips here; an empty tip, as on leaving an item, shows the
    // idle text. Returning true keeps QMainWindow from showing the tip as a status bar message
    // over the label.
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        SetMessageText(tip.isEmpty() ? kReady : tip);
        return true;
    }
    return QMainWindow::event(event);
}

void CMDIFrameWnd::closeEvent(QCloseEvent* event)
{
    CWinApp* app = CWinApp::Instance();
    // Any document that refuses to close keeps the frame open.
    if (app && !app->SaveAllModified()) {
        event->ignore();
        return;
    }
    OnCloseFrame();
    // Windows close now, so their documents go before the application writes its profile.
    for (CMDIChildWnd* frame : ChildFrames()) {
        // Deleted rather than closed, so each child's own save prompt does not run again after
        // SaveAllModified.
        frame->setAttribute(Qt::WA_DeleteOnClose, false);
        delete frame;
    }
    // The area is empty now, so the short menus come back.
    UpdateMenuBar();
    event->accept();
}

void CMDIFrameWnd::dragEnterEvent(QDragEnterEvent* event)
{
    // Only URL drags are accepted; at the drop, URLs that are not local files are skipped.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMDIFrameWnd::dropEvent(QDropEvent* event)
{
    CWinApp* app = CWinApp::Instance();
    if (!app) return;
    // Earlier text is cleared before the files open, one after another in drop order.
    SetMessageText(kReady);
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) app->OpenDocumentFile(url.toLocalFile());
    event->acceptProposedAction();
}
