#include "ui/framework/busy_scope.h"

#include "ui/framework/mdi_frame.h"
#include "ui/framework/win_app.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace {

// The scopes up, outermost first; the window's thread only.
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

}  // namespace

BusyScope::BusyScope(QString doing) : doing_(std::move(doing))
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    up_ = true;
    const bool outermost = Scopes().empty();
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
    const size_t at = static_cast<size_t>(std::find(scopes.begin(), scopes.end(), this) - scopes.begin());
    if (at < scopes.size()) {
        scopes.erase(scopes.begin() + static_cast<std::ptrdiff_t>(at));
        Texts().erase(Texts().begin() + static_cast<std::ptrdiff_t>(at));
    }
    QApplication::restoreOverrideCursor();
    // The text stays only as long as the work; what the work said last stays.
    CWinApp* app = CWinApp::Instance();
    CMDIFrameWnd* frame = app ? app->GetMainWnd() : nullptr;
    if (frame && !doing_.isEmpty() && frame->MessageText() == doing_) frame->ShowIdleText();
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
