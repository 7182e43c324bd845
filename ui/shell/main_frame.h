#pragma once
// The program's main window: menus, the three toolbars, the status bar with its two panes, the
// magnifier pane, the window styles and the dialog colour that goes with them.

#include "appcore/settings/settings.h"
#include "ui/framework/mdi_frame.h"

class CView;
class CZoomView;
class QDockWidget;
class QLabel;
class QToolBar;

class CMainFrame : public CMDIFrameWnd {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    // The cursor read-out; repaints only when the text changes.
    void SetPaneText(const QString& text);
    QString PaneText() const;
    // The point-count pane from `view`, or from the active view when null.
    void UpdateViewStatus(CView* view = nullptr);
    QString PointCountText() const;
    // Empties the magnifier and the cursor read-out (the mouse left the views).
    void ClearCursorInfo();
    void OnApplicationLook(int id);
    void OnMouseSettings();

    Colorref dialogBackColor() const;

    // Placement and bar layout from the profile; false when nothing usable was stored.
    bool RestoreLayout();
    // Keeps the window inside the work area of the screen nearest to it.
    void KeepInsideWorkArea();
    // A docked magnifier takes at most half the frame's width: the document windows keep the rest.
    void FitZoomPane();

    CZoomView* zoomView() const { return zoomView_; }
    QDockWidget* zoomDock() const { return zoomDock_; }
    QToolBar* generalToolBar() const { return generalToolBar_; }
    QToolBar* dataToolBar() const { return dataToolBar_; }
    QToolBar* imageToolBar() const { return imageToolBar_; }

protected:
    void OnCloseFrame() override;
    void OnActiveFrameChanged() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddBarToggle(int id, QWidget* bar);
    void SetZoomLevel(int level, const char* status);
    void WatchForCursorExit(QWidget* widget);

    QToolBar* generalToolBar_;
    QToolBar* dataToolBar_;
    QToolBar* imageToolBar_;
    QDockWidget* zoomDock_;
    CZoomView* zoomView_;
    QLabel* coordinatePane_;
    QLabel* pointCountPane_;
};
