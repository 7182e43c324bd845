#pragma once
// The MDI main frame: actions made once from the command table, menus for "no document" and
// "document open", command routing with update hooks, the status text, the Window menu and
// file drops.

#include "ui/framework/cmd_target.h"
#include "ui/framework/command_info.h"

#include <QMainWindow>

#include <map>
#include <span>
#include <vector>

class CDocument;
class CMDIChildWnd;
class CView;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QToolBar;

class CMDIFrameWnd : public QMainWindow, public CCmdTarget {
    Q_OBJECT
public:
    explicit CMDIFrameWnd(QWidget* parent = nullptr);
    ~CMDIFrameWnd() override;

    QMdiArea* MdiArea() const { return mdiArea_; }
    // The current child frame (also while the application is inactive), its view and document.
    CMDIChildWnd* MDIGetActive() const;
    CView* GetActiveView() const;
    CDocument* GetActiveDocument() const;
    std::vector<CMDIChildWnd*> ChildFrames() const;
    void AddChildFrame(CMDIChildWnd* frame);

    // Creates one action per command; call once before the menus and bars.
    void CreateActions(std::span<const CommandInfo> commands);
    QAction* Action(int id) const;
    void SetMenus(std::span<const MenuLayout> shortMenus, std::span<const MenuLayout> documentMenus);
    // A fixed toolbar of the given commands (0: separator).
    QToolBar* CreateToolBar(const QString& objectName, const QString& title, std::span<const int> buttons);

    // Targets in routing order: active view, its document, its child frame, this frame, the app.
    std::vector<CCmdTarget*> CommandRoute() const;
    // The state the route gives `id`; disabled when nobody handles it.
    CCmdUI QueryCommand(int id) const;
    // Runs `id` when its state is enabled at this moment; true when a handler ran.
    bool ExecuteCommand(int id);
    void UpdateAllActions();

    // The information text of the status bar, cut at the first line feed.
    // "Ready" stands for the idle text: while a BusyScope with a text is up, that text is shown.
    void SetMessageText(const QString& text);
    // The idle text: "Ready", or what the innermost BusyScope says.
    void ShowIdleText();
    QString MessageText() const;

    // Rebuilds the recent-file entries of the File menus from the application's list.
    void RefreshRecentFiles();

protected:
    // Called when the frame is about to close for good (every document agreed).
    virtual void OnCloseFrame() {}
    virtual void OnActiveFrameChanged() {}

    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void ApplyState(QAction* action, const CCmdUI& ui);
    void UpdateActions(const QList<QAction*>& actions);
    void FillMenu(QMenu* menu, std::span<const MenuItem> items);
    void UpdateMenuBar();
    void RebuildWindowList(QMenu* menu);
    void OnSubWindowActivated(QMdiSubWindow* window);
    void ShowWindowsDialog();
    // Window > Cascade: two thirds of the area each, the active window last and on top.
    void CascadeChildren();

    QMdiArea* mdiArea_;
    QLabel* messageLabel_;
    QTimer* idleTimer_;
    std::map<int, QAction*> actions_;
    std::map<QAction*, QString> baseTexts_;
    std::vector<QMenu*> shortMenus_;
    std::vector<QMenu*> documentMenus_;
    bool showingDocumentMenus_ = false;
    std::vector<QAction*> recentFileActions_;
    QAction* windowListEnd_ = nullptr;
    std::vector<QAction*> windowListActions_;
};
