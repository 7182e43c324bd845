// The window's side of symbol scanning: the scan started by a click, with its dialogs, undo
// record and points, and the matches over the image while the tolerance dialog is open.

#include "ui/view/koptra_view.h"
#include "ui/view/mark_layer.h"

#include "appcore/commands/message_box.h"
#include "ui/dialogs/symbol_dlg.h"
#include "ui/dialogs/thresh_hold_dlg.h"
#include "ui/document/koptra_doc.h"
#include "ui/framework/busy_scope.h"
#include "ui/framework/ui_services.h"
#include "ui/framework/win_app.h"
#include "ui/shell/koptra_app.h"
#include "appcore/scanning/symbol_scan_flow.h"
#include "ui/view/overlay_marks.h"

#include <QPainter>

#include <optional>

namespace {

// Joins RunSymbolScan to this view: its dialogs, status line, undo record, data sets and redraws.
// It lives only for one scan. Its destructor ends any wait cursor the flow left on.
class ViewScanHost : public SymbolScanHost {
public:
    explicit ViewScanHost(CKoptraView& view) : view_(view) {}
    ~ViewScanHost() override { WaitCursor(false); }

    int MessageBox(const std::wstring& text, const std::wstring& caption, int type) override
    {
        return Ui().MessageBox(&view_, QString::fromStdWString(text), QString::fromStdWString(caption), type);
    }
    void SetStatus(const std::wstring& text) override { SetStatusText(QString::fromStdWString(text)); }
    // The optional holds at most one busy scope, so turning it on twice does not nest.
    void WaitCursor(bool on) override
    {
        if (!on) busy_.reset();
        else if (!busy_) busy_.emplace();
    }
    // The template is n by n. The context pixel is read back from the dialog whatever the dialog
    // returned.
    int RunSymbolEditor(int contrast, std::vector<int16_t>& templ, int n, int& contextPixel) override
    {
        CSymbolDlg dialog(contrast, templ, n, n, &view_);
        const int result = Ui().ExecDialog(dialog);
        contextPixel = dialog.ContextPixel();
        return result;
    }
    void PushUndo(const std::wstring& name) override { view_.PushUndoSnapshot(name); }
    void ClearUndo() override
    {
        if (CKoptraDoc* doc = view_.GetDocument()) doc->model.ClearUndo();
    }
    void DeselectAll() override
    {
        view_.data.dataSets.DeselectAll();
        view_.DataSetsChanged();
    }
    // Stored matches show over the image through DrawSymbolMatches once the threshold is 0 or
    // more.
    void ShowMatches(const std::vector<SymbolMatch>& matches, int displayThreshold) override
    {
        view_.matches = matches;
        view_.matchThreshold = displayThreshold;
        view_.Redraw();
    }
    // Each threshold the dialog reports redraws the matches at once. When the dialog is cancelled,
    // chosen is left untouched.
    bool RunTolerance(const std::vector<SymbolMatch>& matches, int maximum, int start, int& chosen) override
    {
        CThreshHoldDlg dialog(matches, maximum, start, [this](int threshold) {
            view_.matchThreshold = threshold;
            view_.Redraw();
        }, &view_);
        if (Ui().ExecDialog(dialog) != IDOK) return false;
        chosen = dialog.Current();
        return true;
    }
    // Matches scoring at most the threshold become points: with threshold 10, a score of 10 is
    // kept and 11 is dropped. They are added as one batch, followed by one change notice.
    void AddPoints(const std::vector<SymbolMatch>& matches, int threshold) override
    {
        std::vector<DataPoint> batch;
        for (const SymbolMatch& m : matches) {
            if (m.score > threshold) continue;
            double X = 0, Y = 0;
            view_.PixelToGraph(X, Y, PixelPoint{m.x, m.y});
            batch.emplace_back(m.x, m.y, X, Y);
        }
        view_.data.dataSets.AddPoints(batch);
        view_.DataSetsChanged();
    }
    size_t DocumentPoints() const override { return view_.GetDocument() ? view_.GetDocument()->PointCount() : 0; }
    void Sound(int icon) override { Ui().MessageBeep(icon); }

private:
    CKoptraView& view_;
    std::optional<BusyScope> busy_;
};

}  // namespace

// Without a document holding an image nothing is scanned. The colour tolerance comes from the app
// settings, or 77 when there is no app instance.
void CKoptraView::ScanForSymbols(int x, int y, int windowSize)
{
    CKoptraDoc* doc = GetDocument();
    if (!doc || !doc->model.HasImage()) return;
    const CKoptraApp* app = CKoptraApp::Instance();
    SymbolScanInput input;
    input.image = &doc->model.Image();
    input.background = doc->model.bgColor;
    input.tolerance = app ? app->settings.ColorTolerance : 77;
    input.x = x;
    input.y = y;
    input.w = windowSize;
    ViewScanHost host(*this);
    RunSymbolScan(host, input);
}

void CKoptraView::DrawSymbolMatches(QPainter& painter, const PixelBox& area) const
{
    // A negative threshold hides every match.
    if (matchThreshold < 0) return;
    const OverlayStyle style = MarkStyle(SymbolSize());
    marks_->Begin(area, style.S, style.T, 1);
    for (const SymbolMatch& m : matches)
        if (m.score <= matchThreshold) marks_->Add(0, {m.x, m.y});
    marks_->Draw(painter, {style.selected});
}
