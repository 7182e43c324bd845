/*
 * The main window: its constructor builds the actions, menus, three toolbars, two status panes and
 * a docked magnifier, then registers command handlers whose update lambdas read live widget state.
 * The window style, placement, bar layout and status-bar visibility live in the profile's
 * "Workspace" section. RestoreLayout reads them back, and OnCloseFrame writes them together with
 * the magnifier's position, size and level, which go into the app settings. Each widget passed to
 * WatchForCursorExit gets this frame as its event filter, so moving the mouse over it clears the
 * magnifier and the cursor read-out.
 */
#include "ui/shell/main_frame.h"

#include "ui/shell/commands.h"
#include "appcore/commands/command_ids.h"
#include "appcore/commands/message_box.h"
#include "appcore/geometry/work_area.h"
#include "ui/shell/dialog_color.h"
#include "ui/framework/mdi_child.h"
#include "ui/framework/busy_scope.h"
#include "ui/framework/ui_services.h"
#include "ui/framework/view.h"
#include "ui/framework/win_app.h"
#include "ui/shell/koptra_app.h"
#include "ui/shell/view_status.h"
#include "ui/shell/visual_styles.h"
#include "ui/shell/zoom_view.h"

#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolBar>

namespace {

constexpr const char* kWorkspace = "Workspace";
// The same version is passed to saveState and restoreState; Qt's restoreState rejects state saved
// under another version, so changing this number discards the stored bar layouts.
constexpr int kStateVersion = 1;

// Desktop mouse settings programs, tried in order.
struct SettingsProgram {
    const char* program;
    QStringList arguments;
};
// The order matters: OnMouseSettings launches the first entry it finds on the PATH, and when none
// is found its error message names the first entry.
const SettingsProgram kMouseSettings[] = {
    {"gnome-control-center", {QStringLiteral("mouse")}},
    {"systemsettings", {QStringLiteral("kcm_mouse")}},
    {"xfce4-mouse-settings", {}},
    {"mate-mouse-properties", {}},
    {"cinnamon-settings", {QStringLiteral("mouse")}},
    {"lxqt-config-input", {}},
    {"lxinput", {}},
};

// Used only for the error message, e.g. {"systemsettings", {"kcm_mouse"}} becomes "systemsettings
// kcm_mouse".
QString CommandLine(const SettingsProgram& p)
{
    return (QStringList{QString::fromLatin1(p.program)} + p.arguments).join(u' ');
}

// The minimum width is the advance of a sample string in the pane's font, so the pane keeps a
// steady width as its text changes; the caller passes 23 X's for the coordinates and 17 for the
// point count.
QLabel* MakePane(const QString& widthSample, QWidget* parent)
{
    auto* pane = new QLabel(parent);
    pane->setMinimumWidth(QFontMetrics(pane->font()).horizontalAdvance(widthSample));
    pane->setFrameShape(QFrame::Panel);
    pane->setFrameShadow(QFrame::Sunken);
    return pane;
}

}  // namespace

CMainFrame::CMainFrame()
{
    setWindowTitle(QStringLiteral("Koptra"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/koptra.png")));
    CreateActions(KoptraCommands());
    SetMenus(ShortMenus(), DocumentMenus());

    generalToolBar_ = CreateToolBar(QStringLiteral("generalToolBar"), QStringLiteral("General toolbar:"), GeneralToolBarButtons());
    dataToolBar_ = CreateToolBar(QStringLiteral("dataToolBar"), QStringLiteral("Data toolbar:"), DataToolBarButtons());
    imageToolBar_ = CreateToolBar(QStringLiteral("imageToolBar"), QStringLiteral("Image toolbar:"), ImageToolBarButtons());
    // Watching the toolbars means that moving the mouse from a view onto a bar clears the cursor
    // read-out.
    for (QToolBar* bar : {generalToolBar_, dataToolBar_, imageToolBar_}) WatchForCursorExit(bar);

    coordinatePane_ = MakePane(QString(23, u'X'), this);
    pointCountPane_ = MakePane(QString(17, u'X'), this);
    statusBar()->addPermanentWidget(coordinatePane_);
    statusBar()->addPermanentWidget(pointCountPane_);

    zoomDock_ = new QDockWidget(QStringLiteral("Zoom view:"), this);
    zoomDock_->setObjectName(QStringLiteral("zoomView"));
    zoomView_ = new CZoomView(zoomDock_);
    zoomDock_->setWidget(zoomView_);
    addDockWidget(Qt::RightDockWidgetArea, zoomDock_);
    WatchForCursorExit(zoomDock_);
    // The viewport is the empty area between document windows, not the area widget itself.
    WatchForCursorExit(MdiArea()->viewport());
    WatchForCursorExit(zoomView_);

    // Only the general toolbar starts visible; RestoreLayout may later show the others from saved
    // state.
    dataToolBar_->hide();
    imageToolBar_->hide();

    AddBarToggle(ID_VIEW_GENERAL_TOOLBAR, generalToolBar_);
    AddBarToggle(ID_VIEW_DATA_TOOLBAR, dataToolBar_);
    AddBarToggle(ID_VIEW_IMAGE_TOOLBAR, imageToolBar_);
    AddBarToggle(ID_VIEW_STATUS_BAR, statusBar());
    AddBarToggle(ID_VIEW_ZOOM_VIEW, zoomDock_);
    // Builds one update handler per zoom level: the item is disabled while the dock is hidden, and
    // the radio mark sits on the level the magnifier currently uses.
    const auto zoomUpdate = [this](int level) {
        return [this, level](CCmdUI& ui) {
            ui.Enable(zoomDock_->isVisibleTo(this));
            ui.SetRadio(zoomView_->zoomLevel == level);
        };
    };
    OnCommand(ID_ZOOM_SMALL, [this] { SetZoomLevel(CZoomView::kSmall, "Zoom level set to small"); }, zoomUpdate(CZoomView::kSmall));
    OnCommand(ID_ZOOM_MEDIUM, [this] { SetZoomLevel(CZoomView::kMedium, "Zoom level set to medium"); }, zoomUpdate(CZoomView::kMedium));
    OnCommand(ID_ZOOM_LARGE, [this] { SetZoomLevel(CZoomView::kLarge, "Zoom level set to large"); }, zoomUpdate(CZoomView::kLarge));
    OnCommand(ID_MOUSE_SETTINGS, [this] { OnMouseSettings(); });
    // One handler serves the whole style range; each item's radio mark compares its own command id
    // with the app's applicationLook.
    OnCommandRange(ID_STYLE_FIRST, ID_STYLE_LAST, [this](int id) { OnApplicationLook(id); }, [](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetRadio(CKoptraApp::Instance()->applicationLook == ui.Id());
    });

    CKoptraApp* app = CKoptraApp::Instance();
    // This runs after the magnifier exists, because OnApplicationLook rebuilds its bitmap.
    // Applying the style also writes the id back to the profile, so the value just read is stored
    // again.
    app->applicationLook = app->GetProfile().GetInt(kWorkspace, "ApplicationLook", kDefaultApplicationLook);
    OnApplicationLook(app->applicationLook);
    resize(1024, 720);
}

CMainFrame::~CMainFrame()
{
    // Cuts every connection from the MDI area to this frame, so a signal the area emits while it
    // is being torn down does not reach a partly destroyed frame.
    disconnect(MdiArea(), nullptr, this, nullptr);
}

void CMainFrame::AddBarToggle(int id, QWidget* bar)
{
    // isVisibleTo(this) tests the bar's own visibility relative to the frame, so the toggle and
    // its check mark stay correct even while the frame itself is hidden.
    OnCommand(id, [this, bar] { bar->setVisible(!bar->isVisibleTo(this)); },
              [this, bar](CCmdUI& ui) {
                  ui.Enable(true);
                  ui.SetCheck(bar->isVisibleTo(this));
              });
}

void CMainFrame::SetZoomLevel(int level, const char* status)
{
    zoomView_->zoomLevel = level;
    // Rebuilds the magnifier's bitmap at once so the new level shows without waiting for the next
    // mouse move.
    zoomView_->RecreateBitmap();
    SetStatusText(QString::fromLatin1(status));
}

void CMainFrame::SetPaneText(const QString& text)
{
    // Comparing first avoids a relayout and repaint on each mouse move that leaves the coordinates
    // unchanged.
    if (coordinatePane_->text() != text) coordinatePane_->setText(text);
}

QString CMainFrame::PaneText() const { return coordinatePane_->text(); }

void CMainFrame::UpdateViewStatus(CView* view)
{
    if (!view) view = GetActiveView();
    // When there is no active view, or the view does not implement ViewStatusSource, the pane is
    // blanked.
    const auto* source = dynamic_cast<const ViewStatusSource*>(view);
    const QString text = source ? source->GetPointCountText() : QString();
    if (pointCountPane_->text() != text) pointCountPane_->setText(text);
}

QString CMainFrame::PointCountText() const { return pointCountPane_->text(); }

void CMainFrame::ClearCursorInfo()
{
    zoomView_->ClearZoom();
    SetPaneText(QString());
}

Colorref CMainFrame::dialogBackColor() const { return DialogColorSource::Instance().Color(); }

void CMainFrame::OnApplicationLook(int id)
{
    BusyScope busy;
    CKoptraApp* app = CKoptraApp::Instance();
    app->applicationLook = id;
    DialogColorSource& colors = DialogColorSource::Instance();
    // ApplyVisualStyle takes the current dialog colour and returns the colour for the new style.
    // The magnifier bitmap is then rebuilt and the frame repainted, so the change shows at once.
    colors.SetColor(ApplyVisualStyle(id, colors.Color()));
    zoomView_->RecreateBitmap();
    update();
    app->GetProfile().WriteInt(kWorkspace, "ApplicationLook", id);
}

void CMainFrame::OnMouseSettings()
{
    // `tried` starts at the first entry, so the message names it when no program is installed. The
    // first installed program replaces it, and if that program fails to start, the loop stops
    // instead of trying later entries. For example, when only xfce4-mouse-settings exists and
    // fails to start, the message names it.
    const SettingsProgram* tried = &kMouseSettings[0];
    for (const SettingsProgram& candidate : kMouseSettings) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(candidate.program));
        if (path.isEmpty()) continue;
        tried = &candidate;
        if (QProcess::startDetached(path, candidate.arguments)) {
            SetStatusText(QStringLiteral("Launching mouse configuration"));
            return;
        }
        break;
    }
    Ui().MessageBox(this,
                    QStringLiteral("Failed to launch \"%1\". Unable to launch mouse configuration.").arg(CommandLine(*tried)),
                    QStringLiteral("Error:"), MB_OK | MB_ICONERROR);
    SetStatusText(QStringLiteral("Failed to launch mouse configuration"));
}

bool CMainFrame::RestoreLayout()
{
    SettingsProfile& profile = CWinApp::Instance()->GetProfile();
    // Both restores are always attempted, and either one succeeding counts as a usable layout.
    // Missing or invalid stored data makes that restore return false. The status bar defaults to
    // visible (1).
    const bool placed = restoreGeometry(profile.GetBinary(kWorkspace, "Geometry"));
    const bool arranged = restoreState(profile.GetBinary(kWorkspace, "State"), kStateVersion);
    // The bars' state holds toolbars and docks only; the status bar is kept beside it.
    statusBar()->setVisible(profile.GetInt(kWorkspace, "StatusBar", 1) != 0);
    return placed || arranged;
}

void CMainFrame::KeepInsideWorkArea()
{
    const QRect frame = frameGeometry();
    // Uses the screen under the frame's centre. When the centre lies off every screen, it falls
    // back to the widget's own screen, and with no screen at all it does nothing.
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen) screen = this->screen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // Qt's right() and bottom() are inclusive, and ClampToWorkArea takes exclusive edges: a
    // 1024-wide frame at x 0 has right() 1023 and is passed as 1024. The setGeometry call below
    // subtracts 1 to convert back.
    const WindowRect before{frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1};
    const WindowRect after = ClampToWorkArea(before, {area.left(), area.top(), area.right() + 1, area.bottom() + 1});
    if (after == before) return;
    // Move the frame; the client rectangle keeps its margins to it.
    const QRect client = geometry();
    // setGeometry places the client area, not the frame, so the clamped frame rectangle is shrunk
    // by the decoration margins. For example, a 30-pixel title bar gives a top margin of 30.
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                           frame.right() - client.right(), frame.bottom() - client.bottom());
    setGeometry(QRect(QPoint(after.left, after.top), QPoint(after.right - 1, after.bottom - 1)).marginsRemoved(margins));
}

void CMainFrame::FitZoomPane()
{
    // For example, a 1024-wide frame gives a limit of 512, and a docked magnifier 600 wide is
    // resized to 512; a floating dock is left alone.
    const int limit = width() / 2;
    if (!zoomDock_->isFloating() && zoomDock_->width() > limit) resizeDocks({zoomDock_}, {limit}, Qt::Horizontal);
}

void CMainFrame::OnCloseFrame()
{
    AppSettings& s = CKoptraApp::Instance()->settings;
    // The position is stored only while the dock floats, because the docked position is part of
    // saveState. The size and zoom level are always stored.
    if (zoomDock_->isFloating()) {
        s.ZoomX = zoomDock_->x();
        s.ZoomY = zoomDock_->y();
    }
    s.ZoomW = zoomView_->width;
    s.ZoomH = zoomView_->height;
    s.ZoomLevel = zoomView_->zoomLevel;
    SettingsProfile& profile = CWinApp::Instance()->GetProfile();
    profile.WriteBinary(kWorkspace, "Geometry", saveGeometry());
    profile.WriteBinary(kWorkspace, "State", saveState(kStateVersion));
    profile.WriteInt(kWorkspace, "StatusBar", statusBar()->isVisibleTo(this) ? 1 : 0);
}

void CMainFrame::OnActiveFrameChanged()
{
    // Child frames created after start-up are picked up at each activation change; frames already
    // watched are skipped by WatchForCursorExit's property check.
    for (CMDIChildWnd* frame : ChildFrames()) WatchForCursorExit(frame);
    UpdateViewStatus();
}

void CMainFrame::WatchForCursorExit(QWidget* widget)
{
    // The property stops the filter from being installed twice. Mouse tracking makes MouseMove
    // arrive without a button held.
    if (widget->property("koptraWatched").toBool()) return;
    widget->setProperty("koptraWatched", true);
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The mouse over the empty area, a bar, the magnifier or a window border: no cursor read-out.
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) ClearCursorInfo();
    // The filter never consumes the event; it only clears the cursor read-out and then passes the
    // event on.
    return CMDIFrameWnd::eventFilter(watched, event);
}
