#include "ui/framework/busy_scope.h"

#include "ui/framework/mdi_frame.h"
#include "ui/framework/win_app.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QStatusBar>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <vector>

namespace {

// The scopes up, outermost first; the window's thread only.
std::vector<const BusyScope*>& Scopes()
{
    static std::vector<const BusyScope*> scopes;
    return scopes;
}

CMDIFrameWnd* Frame()
{
    CWinApp* app = CWinApp::Instance();
    return app ? app->GetMainWnd() : nullptr;
}

// Sends what was painted and the cursor to the X server now: the event loop, which would
// otherwise flush them, does not run until the work is done.
void FlushDisplay()
{
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr) xcb_flush(connection);
}

}  // namespace

BusyScope::BusyScope(QString doing) : doing_(std::move(doing))
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    up_ = true;
    const bool outermost = Scopes().empty();
    Scopes().push_back(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!doing_.isEmpty()) SetStatusText(doing_);
    // Painted here and now, without the event loop: a menu that started the work has closed,
    // and the window under it is drawn before the work starts.
    if (CMDIFrameWnd* frame = Frame(); frame && frame->isVisible()) {
        if (outermost) frame->repaint();
        else if (!doing_.isEmpty()) frame->statusBar()->repaint();
    }
    FlushDisplay();
}

void BusyScope::End()
{
    if (!up_) return;
    up_ = false;
    auto& scopes = Scopes();
    scopes.erase(std::find(scopes.begin(), scopes.end(), this));
    QApplication::restoreOverrideCursor();
    CMDIFrameWnd* frame = Frame();
    if (!frame || doing_.isEmpty() || frame->MessageText() != doing_) return;  // the work said its outcome
    frame->ShowIdleText();  // an outer scope's text, or "Ready"
}

QString BusyScope::Doing()
{
    const auto& scopes = Scopes();
    const auto it = std::find_if(scopes.rbegin(), scopes.rend(), [](const BusyScope* s) { return !s->doing_.isEmpty(); });
    return it == scopes.rend() ? QString() : (*it)->doing_;
}

QString DoingWithFile(const QString& verb, const QString& path)
{
    return QStringLiteral("%1 %2...").arg(verb, QFileInfo(path).fileName());
}
