// The window's side of curve tracing: starting and stopping the tracer, the trace pane, and the
// anchors and traced path over the image.

#include "ui/view/koptra_view.h"

#include "ui/document/koptra_doc.h"
#include "ui/framework/win_app.h"
#include "ui/panes/trace_pane.h"
#include "ui/panes/user_controls.h"
#include "appcore/tracing/trace_pane_model.h"
#include "appcore/tracing/trace_session.h"
#include "ui/view/overlay_marks.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <vector>

// What the tracer and the trace pane ask of the window, and the window's trace session.
class TraceLink : public TraceSessionHost, public TracePaneHost {
public:
    explicit TraceLink(CKoptraView& view) : view_(view), session(view.data.tracePoints, view.data.tracePath, *this) {}

    // The pane's buttons follow the path and the worker.
    void UpdateTraceButtons() override
    {
        if (!pane) return;
        pane->SetTraceState(view_.data.tracePath.size(), session.WorkerBusy());
        pane->UpdateButtons();
    }

    // Both hosts.
    void SetStatusText(const std::string& text) override { ::SetStatusText(QString::fromStdString(text)); }
    void SetHelpText(const std::string& text) override { view_.SetHelpText(QString::fromStdString(text)); }
    void Redraw() override { view_.Redraw(); }

    // TraceSessionHost
    bool InTraceMode() const override { return view_.data.mode == TraceCurve; }
    int GetWindowSize() override { return view_.WindowSizeForAction(); }
    TraceDirection GetDirection() const override { return pane ? pane->GetDirection() : TraceDirection::IncreasingX; }
    const ImageBitmap& Image() const override
    {
        static const ImageBitmap none;
        const CKoptraDoc* doc = view_.GetDocument();
        return doc ? doc->model.Image() : none;
    }
    unsigned ImageVersion() const override
    {
        const CKoptraDoc* doc = view_.GetDocument();
        return doc ? doc->model.ImageVersion() : 0;
    }
    Colorref Background() const override
    {
        const CKoptraDoc* doc = view_.GetDocument();
        return doc ? doc->model.bgColor : kWhite;
    }
    void InvalidateAll() override { view_.UpdateImageArea(); }
    // On the worker's thread. The call is queued to the window: the window joins the worker
    // before this link goes, and a call still queued then is dropped with the window.
    void PostReport(TraceReport report) override
    {
        QMetaObject::invokeMethod(
            &view_, [this, report = std::move(report)] { session.OnReport(report); }, Qt::QueuedConnection);
    }

    // TracePaneHost
    void PushUndoSnapshot(const std::string& name) override { view_.PushUndoSnapshot(QString::fromStdString(name).toStdWString()); }
    void ClearUndo() override
    {
        if (CKoptraDoc* doc = view_.GetDocument()) doc->model.ClearUndo();
    }
    void StartTrace() override { view_.StartTrace(); }
    bool PixelToGraph(PixelPoint pixel, double& X, double& Y) const override { return view_.PixelToGraph(X, Y, pixel); }
    void Beep() override { QApplication::beep(); }
    void RefreshList() override { view_.RefreshTracePane(); }
    void EnterManualPick() override
    {
        view_.SetMode(ManualPick);
        view_.DataSetsChanged();
    }

private:
    CKoptraView& view_;

public:
    TraceSession session;
    TracePane* pane = nullptr;  // owned by the mode panel
};

void CKoptraView::TraceLinkDeleter::operator()(TraceLink* link) const { delete link; }

void CKoptraView::SetUpTracing()
{
    trace_.reset(new TraceLink(*this));
    if (!controls_) return;
    auto* pane = new TracePane(data.tracePoints, *trace_,
                               [this](const TracePoint& p) { return QString::fromStdWString(FormatScreenPoint(p.X, p.Y)); },
                               controls_);
    trace_->pane = pane;
    controls_->SetTracePane(pane);
    controls_->onWindowSizeEdited = [this] { RestartTrace(); };
    QObject::connect(pane, &TracePane::SelectionChanged, this, [this] { Redraw(); });
    QObject::connect(pane, &TracePane::AcceptRequested, this, [this] {
        trace_->pane->Model().Accept(data.tracePath, TraceWorkerBusy(), data.dataSets);
    });
}

TracePane* CKoptraView::GetTracePane() const { return trace_ ? trace_->pane : nullptr; }

bool CKoptraView::TraceWorkerBusy() const { return trace_ && trace_->session.WorkerBusy(); }

void CKoptraView::StartTrace()
{
    if (!trace_) return;
    trace_->session.StartTrace();
    trace_->UpdateTraceButtons();
}

void CKoptraView::StopTrace()
{
    if (!trace_) return;
    trace_->session.StopTrace();
    // The buffers kept for quick restarts are not kept outside Trace curve.
    if (data.mode != TraceCurve) trace_->session.ReleaseMemory();
}

void CKoptraView::RefreshTracePane()
{
    if (!trace_ || !trace_->pane) return;
    trace_->pane->SetTraceState(data.tracePath.size(), trace_->session.WorkerBusy());
    trace_->pane->Refresh();
}

void CKoptraView::DrawTraceOverlay(QPainter& painter) const
{
    if (data.mode != TraceCurve || !trace_ || !trace_->pane || trace_->pane->isHidden()) return;
    const OverlayStyle style = MarkStyle(SymbolSize());
    const PixelBox box = ShownBox(layout_, Scroll(), style.T + 2);
    const QPen mark = style.Pen(style.mark);
    const QPen selected = style.Pen(style.selected);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // The path is the last report's; while a worker runs it belongs to other anchors.
    if (!trace_->session.WorkerBusy()) {
        painter.setPen(mark);
        const TracePath& path = data.tracePath;
        if (data.connect) DrawPolyline(painter, path, [](PixelPoint p) { return p; }, box);
        for (PixelPoint p : path) DrawCross(painter, p, style.S, box);
    }
    for (const TracePoint& t : data.tracePoints) {
        painter.setPen(t.selected ? selected : mark);
        DrawSquare(painter, {t.px, t.py}, style.S, box);
    }
    painter.restore();
}

void CKoptraView::LeftUpTraceCurve(PixelPoint pixel)
{
    CKoptraDoc* doc = GetDocument();
    if (!doc) return;
    // Anchors must lie on a line: a click off it adds nothing.
    if (!doc->SnapToLine(pixel, WindowSizeForAction())) {
        SetStatusText(QStringLiteral("SNAP failed; point is not on a line?"));
        QApplication::beep();
        UpdateImageArea();
        return;
    }
    double X = 0, Y = 0;
    if (!PixelToGraph(X, Y, pixel)) {
        QApplication::beep();
        SetStatusText(QStringLiteral("Axis not set"));
        return;
    }
    PushUndoSnapshot(L"Pick trace point");
    for (TracePoint& p : data.tracePoints) p.selected = 0;
    data.tracePoints.push_back({X, Y, pixel.x, pixel.y, 1});
    const TracePane* pane = GetTracePane();
    SortTracePoints(data.tracePoints, pane ? pane->GetDirection() : TraceDirection::IncreasingX);
    StartTrace();
    RefreshTracePane();
    Redraw();
}

void CKoptraView::ClearTraceAnchors()
{
    data.tracePoints.clear();
    // A worker still tracing the old anchors is stopped, and without anchors the path is cleared.
    StartTrace();
    if (data.mode != TraceCurve) data.tracePath.clear();
    RefreshTracePane();
    UpdateImageArea();
}

void CKoptraView::MoveTraceSelection(int stepX, int stepY)
{
    TracePane* pane = GetTracePane();
    const CKoptraDoc* doc = GetDocument();
    if (!pane || !doc) return;
    pane->Model().MoveSelected(stepX, stepY, doc->model.width, doc->model.height);
}
