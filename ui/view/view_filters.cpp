// The view's filter dialogs with their live preview, and the background colour command.

#include "appcore/commands/command_ids.h"
#include "appcore/commands/message_box.h"
#include "ui/dialogs/adjust_dlg.h"
#include "ui/dialogs/bg_color_dlg.h"
#include "ui/dialogs/contrast_brightness_dlg.h"
#include "appcore/model/filter_session.h"
#include "ui/document/koptra_doc.h"
#include "appcore/filters/filter_status.h"
#include "appcore/filters/image_filter.h"
#include "appcore/filters/preview_coalescer.h"
#include "ui/framework/ui_services.h"
#include "ui/framework/win_app.h"
#include "ui/view/koptra_view.h"

#include <QTimer>

namespace {

// One row per slider filter: its command id, the dialog caption and slider-end labels, the slider
// range and start, the filter kind, the undo name and the status texts for OK and Cancel.
struct AdjustFilter {
    int command;
    const char* caption;
    const char* low;
    const char* high;
    // start is both the slider's first position and the first preview value.
    int minimum, maximum, start, kind;
    const wchar_t* undoName;
    const char* applied;
    const char* canceled;
};

// A static table that outlives every registration, so the command lambdas below can hold
// references to its rows.
const AdjustFilter kAdjustFilters[] = {
    {ID_BLACK_AND_WHITE, "B&W threshold:", "More black", "Less black", 0, 765, 70, kBlackAndWhite,
     L"black and white filter", "Black and white filter applied", "Black and white filter was canceled"},
    {ID_FLATTEN, "Flatten to resolution:", "Suppress less", "Suppress more", 1, 7, 4, kFlatten, L"flatten image",
     "Flatten filter applied", "Flatten filter was canceled"},
    {ID_REMOVE_NOISE, "Noise threshold:", "Suppress less", "Suppress more", 0, 765, 230, kRemoveNoise, L"remove noise",
     "Noise filter applied", "Remove noise filter was canceled"},
};

}  // namespace

void CKoptraView::RegisterFilterCommands()
{
    // Forwards the dialogs' slider changes to PreviewFilter, which queues them on the coalescer.
    const FilterPreviewFn preview = [this](int kind, int p1, int p2) { PreviewFilter(kind, p1, p2); };
    for (const AdjustFilter& f : kAdjustFilters) {
        // f is captured by reference into kAdjustFilters, which is static, so the reference stays
        // valid.
        OnCommand(f.command, [this, &f, preview] {
            CAdjustDlg dialog(QString::fromUtf8(f.caption), QString::fromUtf8(f.low), QString::fromUtf8(f.high), f.minimum,
                              f.maximum, f.start, f.kind, preview, this);
            // These filters use one value; the second starts at 0.
            RunFilterDialog(dialog, f.kind, f.undoName, {f.start, 0}, QString::fromUtf8(f.applied),
                            QString::fromUtf8(f.canceled));
        });
    }
    OnCommand(ID_CONTRAST_BRIGHTNESS, [this, preview] {
        CContrastBrightnessDlg dialog(preview, this);
        // The first preview takes the contrast and brightness the dialog holds right after
        // construction.
        RunFilterDialog(dialog, kContrastBrightness, L"contrast/brightness", {dialog.contrast, dialog.brightness},
                        QStringLiteral("Contrast and brightness applied"),
                        QStringLiteral("Contrast and brightness filter was canceled"));
    });
    OnCommand(ID_BACKGROUND_COLOR, [this] { OnBackgroundColor(); });
}

void CKoptraView::RunFilterDialog(QDialog& dialog, int kind, const wchar_t* undoName, FilterValues start,
                                  const QString& applied, const QString& canceled)
{
    CKoptraDoc* doc = GetDocument();
    // Nothing starts without a document or an image, or while a filter session is already running,
    // so a second filter dialog cannot run alongside the first.
    if (!doc || !doc->model.HasImage() || filterSession_) return;
    auto session = std::make_unique<FilterSession>(doc->model, kind);
    // A failing BeginFilter is reported as out of memory and leaves no session behind.
    if (!doc->BeginFilter(*session, undoName)) {
        SetStatusText(QStringLiteral("Out of memory..."));
        return;
    }
    filterSession_ = std::move(session);
    // Requests are coalesced: the second callback schedules a zero-delay timer so the pending
    // preview runs from the event loop, and the check inside skips the run once the coalescer is
    // gone.
    filterPreviews_ = std::make_unique<PreviewCoalescer>(
        [this, kind](FilterValues values) { RunPreview(kind, values); },
        [this] {
            QTimer::singleShot(0, this, [this] {
                if (filterPreviews_) filterPreviews_->RunPending();
            });
        });
    // The first preview runs at once with the start values, before the dialog shows.
    filterPreviews_->RunNow(start);

    const bool accepted = Ui().ExecDialog(dialog) == IDOK;
    // OK runs any pending preview so the last slider value is the one EndFilter keeps; Cancel
    // drops it.
    if (accepted) filterPreviews_->Flush();
    else filterPreviews_->Drop();
    // EndFilter runs while the session still exists; the coalescer is then reset before the
    // session, so a late timer finds filterPreviews_ null and does nothing.
    const bool kept = doc->EndFilter(*filterSession_, accepted);
    filterPreviews_.reset();
    filterSession_.reset();
    // OK after a last preview that ran out of memory ends like Cancel, after the box.
    SetStatusText(kept ? applied : accepted ? QStringLiteral("Out of memory...") : canceled);
}

void CKoptraView::PreviewFilter(int kind, int p1, int p2)
{
    // Gray scale and invert have no dialog and no preview.
    if (kind != kRemoveNoise && kind != kBlackAndWhite && kind != kFlatten && kind != kContrastBrightness) return;
    // Requests after the session ended, or for another filter kind than the one running, are
    // ignored.
    if (!filterSession_ || !filterPreviews_ || filterSession_->Kind() != kind) return;
    filterPreviews_->Request({p1, p2});
}

void CKoptraView::RunPreview(int kind, FilterValues values)
{
    CKoptraDoc* doc = GetDocument();
    if (!doc || !filterSession_) return;
    // After the box of a preview that ran out of memory the status says so, not what it tried.
    const bool shown = doc->PreviewFilter(*filterSession_, values.p1, values.p2);
    SetStatusText(shown ? QString::fromStdWString(PreviewStatusText(kind, values.p1, values.p2))
                        : QStringLiteral("Out of memory..."));
}

void CKoptraView::OnBackgroundColor()
{
    CKoptraDoc* doc = GetDocument();
    if (!doc) return;
    CBgColorDlg dialog(doc->model, this);
    const int result = Ui().ExecDialog(dialog);
    if (result == IDOK) {
        MarkModified();  // documents keep the colour
        doc->UpdateAllViews(nullptr);
        SetStatusText(QStringLiteral("Background color set"));
    } else if (result == CBgColorDlg::kPickResult) {
        // The pick mode begins, and the document is marked modified before any colour has been
        // picked.
        BeginPickBackgroundColor();
        MarkModified();
    } else {
        // Any other result, Cancel or closing the box, changes nothing.
        SetStatusText(QStringLiteral("Background color canceled"));
    }
}
