// The document's image filters: the one-step commands and the frame every filter run goes
// through, also the previews of the view's filter dialogs.

#include "appcore/commands/command_ids.h"
#include "appcore/commands/message_box.h"
#include "appcore/model/filter_session.h"
#include "appcore/image/image_statistics.h"
#include "ui/document/koptra_doc.h"
#include "appcore/filters/image_filter.h"
#include "ui/framework/busy_scope.h"
#include "ui/framework/mdi_frame.h"
#include "ui/framework/ui_services.h"
#include "ui/framework/win_app.h"
#include "ui/shell/koptra_app.h"


namespace {

bool AutoBackground()
{
    const CKoptraApp* app = CKoptraApp::Instance();
    return app && app->settings.AutoBgColor != 0;
}

void ShowOutOfMemory()
{
    QWidget* main = CWinApp::Instance() ? CWinApp::Instance()->GetMainWnd() : nullptr;
    Ui().MessageBox(main, QStringLiteral("Out of memory..."), QStringLiteral("Error:"), MB_OK | MB_ICONERROR);
}

}  // namespace

void CKoptraDoc::RegisterFilterCommands()
{
    OnCommand(ID_EDGE_FILTER, [this] { OneStepFilter(L"edge filter", kEdgeFilter, QStringLiteral("Edge filter applied")); });
    OnCommand(ID_GRAY_SCALE, [this] { OneStepFilter(L"grayscale filter", kGrayScale, QStringLiteral("Gray scale filter applied")); });
    OnCommand(ID_INVERT_COLORS, [this] { OneStepFilter(L"invert", kInvertColors, QStringLiteral("Invert-filter applied")); });
}

void CKoptraDoc::OneStepFilter(const wchar_t* undoName, int kind, const QString& done)
{
    model.SaveImageUndo(undoName, 0);
    SetStatusText(ApplyFilter(1, kind, 0, 0) ? done : QStringLiteral("Out of memory..."));
}

bool CKoptraDoc::ApplyFilter(int flag, int kind, int p1, int p2)
{
    return RunFilterStep([&] { return model.ApplyFilter(kind, p1, p2, flag != 0 && AutoBackground()); });
}

bool CKoptraDoc::BeginFilter(FilterSession& session, const wchar_t* undoName)
{
    if (session.Begin(undoName)) return true;
    ShowOutOfMemory();
    return false;
}

bool CKoptraDoc::PreviewFilter(FilterSession& session, int p1, int p2)
{
    return RunFilterStep([&] { return session.Preview(p1, p2); });
}

bool CKoptraDoc::RunFilterStep(const std::function<DocumentModel::FilterOutcome()>& step)
{
    const QString doing = QStringLiteral("WAIT...");
    BusyScope busy(doing);  // through the step; the windows repaint once it has ended
    const DocumentModel::FilterOutcome outcome = step();
    if (outcome == DocumentModel::FilterOutcome::OutOfMemory) {
        busy.End();
        ShowOutOfMemory();
        return false;
    }
    if (outcome == DocumentModel::FilterOutcome::Applied || outcome == DocumentModel::FilterOutcome::Unchanged) ImageChanged();
    UpdateAllViews(nullptr);
    busy.End();
    SetStatusText(doing);
    return true;
}

bool CKoptraDoc::EndFilter(FilterSession& session, bool accepted)
{
    if (!accepted) {
        session.Cancel();
    } else if (session.Accept()) {
        if (AutoBackground()) model.bgColor = DetectBackgroundColor(model.Image());
        return true;
    }
    // The image from before the dialog is back.
    ImageChanged();
    UpdateAllViews(nullptr);
    return false;
}
