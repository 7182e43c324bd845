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

#include <QApplication>


namespace {

bool AutoBackground()
{
    const CKoptraApp* app = CKoptraApp::Instance();
    return app && app->settings.AutoBgColor != 0;
}

void ShowOutOfMemory()
{
    Ui().MessageBox(MainWindow(), QStringLiteral("Out of memory..."), QStringLiteral("Error:"), MB_OK | MB_ICONERROR);
}

// Before long work takes the window's thread: the menu that started it closed (a menu closes
// itself only once the event loop runs again) and the window painted without it, so the frozen
// window shows the picture under the wait cursor, not a menu drawn over it.
void ClearTheWindow()
{
    for (int left = 8; left > 0; --left) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) break;
        popup->close();
    }
    if (QWidget* main = MainWindow(); main && main->isVisible()) main->repaint();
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
    // The undo record is made inside the step: it is the image itself, kept once the result exists.
    ClearTheWindow();
    const bool applied = RunFilterStep([&] { return model.FilterWithUndo(undoName, kind, AutoBackground()); });
    SetStatusText(applied ? done : QStringLiteral("Out of memory..."));
}

bool CKoptraDoc::BeginFilter(FilterSession& session, const wchar_t* undoName)
{
    ClearTheWindow();
    BusyScope busy;  // the copy of a picture at the cap takes a while
    if (session.Begin(undoName)) return true;
    busy.End();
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
