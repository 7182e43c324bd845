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

// The texts of the scopes up, outermost first (empty for a scope without one); the window's
// thread only.
std::vector<const BusyScope*>& Scopes()
{
    static std::vector<const BusyScope*> scopes;
    return scopes;
}
std::vector<QString>& Texts()
{
    static std::vector<QString> texts;
    return texts;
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
    Texts().push_back(doing_);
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
    const auto at = std::find(scopes.begin(), scopes.end(), this) - scopes.begin();
    scopes.erase(scopes.begin() + at);
    Texts().erase(Texts().begin() + at);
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
    const auto& texts = Texts();
    const auto it = std::find_if(texts.rbegin(), texts.rend(), [](const QString& t) { return !t.isEmpty(); });
    return it == texts.rend() ? QString() : *it;
}

QString DoingWithFile(const QString& verb, const QString& path)
{
    return QStringLiteral("%1 %2...").arg(verb, QFileInfo(path).fileName());
}
