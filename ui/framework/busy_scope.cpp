#include "ui/framework/busy_scope.h"

#include "ui/framework/mdi_frame.h"
#include "ui/framework/win_app.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// The scopes up, outermost first; the window's thread only.
std::vector<const BusyScope*>& Scopes()
{
    static std::vector<const BusyScope*> scopes;
    return scopes;
}
// The text of the last scope that ended while no other was up, until Qt runs again: the
// window's thread may go on with the same work (making the window for a read picture) under a
// scope of its own, which then takes that text back.
QString& Lingering()
{
    static QString text;
    return text;
}

CMDIFrameWnd* Frame()
{
    CWinApp* app = CWinApp::Instance();
    return app ? app->GetMainWnd() : nullptr;
}

}  // namespace

BusyScope::BusyScope(QString doing) : doing_(std::move(doing))
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    up_ = true;
    const bool outermost = Scopes().empty();
    CMDIFrameWnd* frame = Frame();
    if (doing_.isEmpty() && outermost && frame && frame->MessageText() == QStringLiteral("Ready")) doing_ = Lingering();
    Lingering().clear();
    Scopes().push_back(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!doing_.isEmpty()) SetStatusText(doing_);
    // Paint the text, the cursor and what a closed dialog left, but run no input: a click or key
    // queued now reaches the window after the work.
    if (outermost || !doing_.isEmpty()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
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
    if (!scopes.empty()) {
        // An outer scope's text, or this one's as long as the outer work goes on without one.
        if (!Doing().isEmpty()) frame->SetMessageText(Doing());
        return;
    }
    frame->ShowIdleText();
    Lingering() = doing_;
    QTimer::singleShot(0, frame, [] {
        if (Scopes().empty()) Lingering().clear();
    });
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
