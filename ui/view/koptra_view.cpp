#include "ui/view/koptra_view.h"

#include "appcore/axes/axes_solution.h"
#include "appcore/axes/marker_editing.h"
#include "appcore/commands/command_ids.h"
#include "appcore/commands/message_box.h"
#include "appcore/data/output_format.h"
#include "ui/dialogs/accept_axes_dialog.h"
#include "appcore/model/filter_session.h"
#include "ui/document/koptra_doc.h"
#include "appcore/filters/preview_coalescer.h"
#include "ui/framework/ui_services.h"
#include "ui/shell/koptra_app.h"
#include "ui/shell/main_frame.h"
#include "ui/shell/never_show_dialog.h"
#include "ui/shell/zoom_points.h"
#include "ui/panes/user_controls.h"
#include "appcore/axes/accept_axes.h"
#include "ui/view/mark_layer.h"
#include "ui/view/view_support.h"

#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

QRect ToQRect(const ClientRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

constexpr int kScrollTimerMs = 100;

// The panel's height at a width: the help text wraps to more lines where it is narrower.
int PanelHeightAt(const CUserControls& panel, int width)
{
    return std::max(panel.sizeHint().height(), panel.hasHeightForWidth() ? panel.heightForWidth(width) : 0);
}

}  // namespace

using view_support::FromWide;
using view_support::MainFrame;
using view_support::Settings;
using view_support::ToQColor;

CKoptraView::CKoptraView()
    : frame_(new QFrame(this)), hbar_(new QScrollBar(Qt::Horizontal, this)), vbar_(new QScrollBar(Qt::Vertical, this)),
      scrollTimer_(new QTimer(this)), marks_(std::make_unique<MarkLayer>()),
      zoomPoints_(std::make_unique<ZoomPointFinder>())
{
    if (const AppSettings* s = Settings()) data.connect = s->ConnectLines;
    frame_->setFrameShape(QFrame::Box);
    frame_->lower();
    // The frame lies over the image area; moves without a button must reach the view.
    frame_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setMouseTracking(true);
    // Arrows move by the Scroll setting across and by one pixel down; pages by the shown size.
    for (QScrollBar* bar : {hbar_, vbar_}) {
        bar->setRange(0, 0);
        QObject::connect(bar, &QScrollBar::valueChanged, this, [this] { UpdateImageArea(); });
    }
    scrollTimer_->setInterval(kScrollTimerMs);
    QObject::connect(scrollTimer_, &QTimer::timeout, this, &CKoptraView::OnTimer);
    RegisterCommands();
}

CKoptraView::~CKoptraView()
{
    // The trace worker is joined first; then the panel and its panes go while the window they
    // call into is still whole.
    StopTrace();
    delete controls_;
    controls_ = nullptr;
    // Only this window could restore its record; a later window at the same address must not.
    if (CKoptraDoc* doc = GetDocument()) {
        const StateSnapshot* record = doc->model.undo.get();
        if (record && record->kind == SnapshotKind::View && record->owner == this) doc->model.ClearUndo();
    }
}

CKoptraDoc* CKoptraView::GetDocument() const { return dynamic_cast<CKoptraDoc*>(CView::GetDocument()); }

void CKoptraView::RegisterCommands()
{
    OnCommand(ID_EDIT_UNDO, [this] { OnEditUndo(); }, [this](CCmdUI& ui) { UpdateUndoCommand(ui); });
    RegisterModeCommand(ID_MODE_CROP, CropImage);
    RegisterModeCommand(ID_MODE_SET_AXES, SetAxes);
    RegisterModeCommand(ID_MODE_MANUAL_PICK, ManualPick);
    RegisterModeCommand(ID_MODE_TRACE_CURVE, TraceCurve);
    RegisterModeCommand(ID_MODE_SCAN_SYMBOLS, ViewMode::ScanForSymbols);
    OnCommand(ID_CLEAR_AXIS_INFO, [this] { OnClearAxisInfo(); },
              [this](CCmdUI& ui) { ui.Enable(data.markers.axisCount > 0 && data.mode == SetAxes); });
    OnCommand(ID_AXIS_INFO, [this] { OnAxisInfo(); }, [](CCmdUI& ui) { ui.Enable(true); });
    RegisterFilterCommands();
    RegisterDataCommands();
    RegisterMouseCommands();
    RegisterDataOutputCommands();
}

void CKoptraView::RegisterModeCommand(int id, int mode)
{
    const bool needsAxes = mode != CropImage && mode != SetAxes;
    OnCommand(
        id,
        [this, mode, needsAxes] {
            if (!needsAxes || data.axisSet) SetMode(mode);
        },
        [this, mode, needsAxes](CCmdUI& ui) {
            ui.Enable(!needsAxes || data.axisSet);
            ui.SetCheck(data.mode == mode);
        });
}

void CKoptraView::OnInitialUpdate()
{
    // A window narrower than the panel scrolls the panel sideways, so every control stays within reach.
    panelArea_ = new QScrollArea(this);
    panelArea_->setFrameShape(QFrame::NoFrame);
    panelArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    controls_ = new CUserControls(this);
    panelArea_->setWidget(controls_);
    SetUpTracing();
    panelArea_->show();
    CKoptraDoc* doc = GetDocument();
    // A further window on a document starts with the calibration of its first window.
    if (doc && !doc->GetViews().empty() && doc->GetViews().front() != this) {
        if (auto* first = dynamic_cast<CKoptraView*>(doc->GetViews().front())) data.CopyCalibrationFrom(first->data);
    }
    RebuildFormats();
    UpdateLayout();
    SetMode(SetAxes);
    // A window on a document file takes the next window record of the file.
    if (doc) doc->HandOverViewRecord(this);
    if (CMainFrame* frame = MainFrame()) frame->UpdateViewStatus(this);
}

void CKoptraView::OnUpdate(CView*, long)
{
    UpdateLayout();
    UpdateImageArea();
    ShowCursorCoordinates(nullptr);
}

void CKoptraView::OnActivateView(bool)
{
    if (CMainFrame* frame = MainFrame()) frame->UpdateViewStatus(nullptr);
}

QString CKoptraView::GetPointCountText() const
{
    const int selected = DataPaneShown() ? data.dataSets.SelectedCount() : 0;
    return FromWide(PointCountText(selected, data.dataSets.Current().Count()));
}

void CKoptraView::UpdateLayout()
{
    int panelHeight = -1;
    if (controls_) {
        // Never narrower than its layout's minimum, so no control is squeezed over another; a
        // narrower window scrolls it, and then it takes its full width, where the help text needs
        // the fewest lines. The panel's minimum is the same in every mode, so the bar and the
        // picture below it stay as they are when the mode changes.
        const int room = std::max(width() - 20, 0);
        const bool scrolls = room < controls_->minimumSizeHint().width();
        panelArea_->setHorizontalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        const int panelWidth = scrolls ? controls_->sizeHint().width() : room;
        panelHeight = PanelHeightAt(*controls_, panelWidth);
        controls_->resize(panelWidth, panelHeight);
        if (scrolls) panelHeight += panelArea_->horizontalScrollBar()->sizeHint().height();
        panelArea_->setGeometry(10, 10, room, panelHeight);
    }
    CKoptraDoc* doc = GetDocument();
    if (!doc || !doc->model.HasImage()) return;
    const ViewLayout before = layout_;
    layout_ = ComputeLayout({0, 0, width(), height()}, panelHeight, doc->model.width, doc->model.height);
    frame_->setGeometry(ToQRect(layout_.frame));
    hbar_->setGeometry(ToQRect(layout_.horizontalBar));
    vbar_->setGeometry(ToQRect(layout_.verticalBar));
    const AppSettings* s = Settings();
    const int scroll = s ? std::max(s->Scroll, 1) : 25;
    hbar_->setSingleStep(scroll);
    vbar_->setSingleStep(1);
    hbar_->setPageStep(std::max(layout_.shownWidth, 1));
    vbar_->setPageStep(std::max(layout_.shownHeight, 1));
    hbar_->setRange(0, layout_.scrollRangeH);
    vbar_->setRange(0, layout_.scrollRangeV);
    // Around a moved frame the window's background shows: all of it is painted again.
    if (layout_ == before)
        UpdateImageArea();
    else
        update();
}

void CKoptraView::UpdateImageArea()
{
    const CKoptraDoc* doc = GetDocument();
    if (doc && doc->model.HasImage() && !ShownArea().isEmpty())
        update(ShownArea());
    else
        update();
}

ScrollPosition CKoptraView::Scroll() const
{
    return {layout_.scrollRangeH ? hbar_->value() : 0, layout_.scrollRangeV ? vbar_->value() : 0};
}

bool CKoptraView::ClientToImage(PixelPoint& p) const
{
    const CKoptraDoc* doc = GetDocument();
    return ::ClientToImage(layout_, Scroll(), doc ? doc->model.width : 0, doc ? doc->model.height : 0, p);
}

void CKoptraView::ImageToClient(PixelPoint& p) const { ::ImageToClient(layout_, Scroll(), p); }

PixelPoint CKoptraView::ToImage(const QPoint& client) const
{
    PixelPoint p{client.x(), client.y()};
    ClientToImage(p);
    return p;
}

bool CKoptraView::PixelToGraph(double& X, double& Y, PixelPoint pixel) const
{
    return ::PixelToGraph(data.transform, data.axisSet != 0, pixel, X, Y);
}

bool CKoptraView::GraphToPixel(double X, double Y, int& px, int& py) const
{
    return ::GraphToPixel(data.transform, X, Y, px, py);
}

void CKoptraView::AlignToMarker(PixelPoint& p) const { ::AlignToMarker(data.markers, p); }

AxisExtent CKoptraView::GetAxisPixelExtent() const
{
    return ::GetAxisPixelExtent(data.axisSet != 0, data.markers, data.transform);
}

void CKoptraView::AcceptAxes()
{
    std::unique_ptr<AcceptAxesDialog> dialog =
        makeAcceptDialog ? makeAcceptDialog() : std::make_unique<QtAcceptAxesDialog>(this);
    AcceptAxes(*dialog);
}

void CKoptraView::AcceptAxes(AcceptAxesDialog& dialog)
{
    if (data.axisSet) return;
    AxisTransformation& t = data.transform;
    AxisMarkers& m = data.markers;
    double A[4] = {t.A1, t.A2, t.A3, t.A4};
    double B[2] = {t.B1, t.B2};
    int logX = t.logX, logY = t.logY;
    const int result = dialog.Run(m.useSepAxes, A, B, m.valX, m.valY, m.pixX, m.pixY, logX, logY);
    // The dialog writes the transformation whenever it recomputes, also when it is cancelled.
    t.A1 = A[0]; t.A2 = A[1]; t.A3 = A[2]; t.A4 = A[3];
    t.B1 = B[0]; t.B2 = B[1];
    if (result != IDOK) {
        SetStatusText(QStringLiteral("Axes not accepted"));
        return;
    }
    PushUndoSnapshot(L"accept axes");
    t.logX = logX;
    t.logY = logY;
    SetStatusText(QStringLiteral("Axes accepted"));
    data.axisSet = 1;
    UpdateSignificants();
    data.RecalculateValues();
    SetMode(ManualPick);
    DataSetsChanged();  // the points' graph values changed
}

void CKoptraView::DataSetsChanged()
{
    emit dataSetsChanged();
    Redraw();
}

void CKoptraView::DataSetsChanged(const QRegion& changed)
{
    emit dataSetsChanged();
    Redraw(changed);
}

void CKoptraView::SelectionChanged()
{
    emit selectionChanged();
    Redraw();
}

void CKoptraView::SelectionChanged(const QRegion& changed)
{
    emit selectionChanged();
    Redraw(changed);
}

void CKoptraView::SetMode(int mode)
{
    // A mode change ends a mouse action still running, as losing the mouse would.
    if (leftDrag_ || rightState_ != 0) OnCaptureChanged();
    data.mode = mode;
    StopTrace();
    if (controls_) {
        controls_->SyncMode(mode);
        UpdateLayout();  // the panel's rows change with the mode
    }
    if (mode == TraceCurve) {
        StartTrace();
    } else if (const wchar_t* text = ModeHelpText(mode, data.axisSet, data.markers)) {
        SetHelpText(QString::fromWCharArray(text));
    }
    UpdateImageArea();
}

void CKoptraView::SetHelpText(const QString& text)
{
    if (!controls_) return;
    controls_->SetHelpText(text);
    // A text longer than the panel's room makes the panel grow rather than lose its end.
    if (PanelHeightAt(*controls_, controls_->width()) != controls_->height()) UpdateLayout();
}

void CKoptraView::UpdateSignificants()
{
    if (!data.axisSet) {
        data.numsigx = -1;
        RebuildFormats();
        return;
    }
    SignificantDigits(GetAxisPixelExtent(), data.transform.logX, data.transform.logY, data.numsigx, data.numsigy);
    RebuildFormats();
}

void CKoptraView::RebuildFormats()
{
    const AppSettings* s = Settings();
    const ViewFormats formats = ::RebuildFormats(data.numsigx, data.numsigy, s ? s->FormatString : L"\\x, \\y",
                                                 s ? s->ClipFormatString : L"\\X\\t\\Y");
    data.screenFormat = formats.screen.format;
    data.outputFormat = formats.output.format;
    for (const PrintfFormat* f : {&formats.screen, &formats.output})
        if (!f->unescapeError.empty())
            Ui().MessageBox(this, FromWide(f->unescapeError), QStringLiteral("Error:"), MB_OK | MB_ICONERROR);
}

// The formats are parsed once per change, not once per point.
const PointFormatter& CKoptraView::FormatterFor(const std::wstring& format, CachedFormatter& cache) const
{
    if (!cache.valid || cache.format != format) {
        cache.formatter = PointFormatter(format);
        cache.format = format;
        cache.valid = true;
    }
    return cache.formatter;
}

std::wstring CKoptraView::FormatScreenPoint(double X, double Y) const
{
    return FormatterFor(data.screenFormat, screenFormatter_).Format(X, Y);
}

std::wstring CKoptraView::FormatOutputPoint(double X, double Y) const
{
    return FormatterFor(data.outputFormat, outputFormatter_).Format(X, Y);
}

void CKoptraView::PushUndoSnapshot(const std::wstring& name)
{
    CKoptraDoc* doc = GetDocument();
    if (!doc) return;
    PushViewRecord(doc->model.undo, data, ScanWindowSize(), this, name).mode = SettledMode();
    MarkModified();  // a record is only taken before a change
}

void CKoptraView::MarkModified()
{
    if (CKoptraDoc* doc = GetDocument()) doc->SetModifiedFlag(true);
}

int CKoptraView::AutomaticWindowSize() const
{
    const CKoptraDoc* doc = GetDocument();
    return ClampScanWindow(doc ? doc->model.autoWinSize : 10);
}

int CKoptraView::ScanWindowSize() const { return controls_ ? controls_->WindowSize() : AutomaticWindowSize(); }

int CKoptraView::WindowSizeForAction() { return controls_ ? controls_->GetWindowSize() : ScanWindowSize(); }

void CKoptraView::ShowCursorCoordinates(const QPoint* client)
{
    QString text;
    if (!data.axisSet) {
        text = QStringLiteral("no axes");
    } else if (client) {
        PixelPoint p{client->x(), client->y()};
        double X, Y;
        if (ClientToImage(p) && PixelToGraph(X, Y, p)) text = FromWide(FormatScreenPoint(X, Y));
    }
    if (CMainFrame* frame = MainFrame()) frame->SetPaneText(text);
}

void CKoptraView::OnAxisInfo()
{
    std::wstring text = data.axisSet ? AxisInfoText(GetAxisPixelExtent(), data.transform, data.numsigx, data.numsigy)
                                     : std::wstring(L"Axes have not been set.");
    QString shown = FromWide(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Ui().MessageBox(this, shown, QStringLiteral("Axes info:"), MB_OK | MB_ICONINFORMATION);
}

void CKoptraView::OnClearAxisInfo()
{
    const int answer = ShowNeverShowDialog(QStringLiteral("Are you sure you want to discard all set markers?"),
                                           QStringLiteral("Clear axes:"), MB_OKCANCEL | MB_ICONINFORMATION, IDOK,
                                           QStringLiteral("discardmarkers"), this);
    if (answer != IDOK) {
        SetStatusText(QStringLiteral("Clear axis information canceled"));
        return;
    }
    SetStatusText(QStringLiteral("Axis information cleared"));
    PushUndoSnapshot(L"clear axis information");
    data.markers.axisCount = 0;
    data.axisSet = 0;
    data.markers.useSepAxes = 0;
    SetMode(SetAxes);
}

void CKoptraView::ShiftPixelPositions(int dx, int dy)
{
    // A running trace works on the positions before the move: its report would bring them
    // back, so it starts again on the moved anchors (and the moved image).
    const bool tracing = TraceWorkerBusy();
    if (tracing) StopTrace();
    data.ShiftPixelPositions(dx, dy);
    if (tracing) RestartTrace();
    UpdateImageArea();
}

void CKoptraView::UpdateUndoCommand(CCmdUI& ui) const
{
    const CKoptraDoc* doc = GetDocument();
    const StateSnapshot* record = doc ? doc->model.undo.get() : nullptr;
    if (!record) {
        ui.SetText(QStringLiteral("&Undo\tCtrl+Z"));
        ui.Enable(false);
        return;
    }
    ui.SetText(QStringLiteral("Undo %1\tCtrl+Z").arg(FromWide(record->name)));
    ui.Enable(!(record->kind == SnapshotKind::View && record->owner != this));
}

void CKoptraView::OnEditUndo()
{
    CKoptraDoc* doc = GetDocument();
    if (!doc || !doc->model.undo) return;
    const StateSnapshot& record = *doc->model.undo;
    if (record.kind == SnapshotKind::View) {
        if (record.owner != this) return;  // only the window that took it restores it
        const auto* view = dynamic_cast<const ViewSnapshot*>(&record);
        if (!view) return;
        // A pick or drag still running ends first, with the panel it disabled, so the
        // restored mode is not taken for the pick's own.
        if (leftDrag_ || rightState_ != 0) OnCaptureChanged();
        const int windowSize = view->RestoreInto(data);
        if (controls_) controls_->SetWindowSizeText(windowSize);
        RefreshTracePane();
        UpdateLayout();
        SetMode(data.mode);
        DataSetsChanged();  // the pane takes the restored sets
    } else if (!doc->UndoImageChange()) {
        doc->model.ClearUndo();
        return;
    }
    SetStatusText(QStringLiteral("Undo complete"));
    doc->model.ClearUndo();
}

void CKoptraView::RefreshDisplayImage()
{
    const CKoptraDoc* doc = GetDocument();
    if (!doc) return;
    const ImageBitmap& image = doc->model.Image();
    // The pixel address is checked too: a wrapped display must never outlive its pixels.
    if (displayVersion_ == doc->model.ImageVersion() && displayBits_ == image.Bits()) return;
    // The display reads the document's own rows: a large image is never held twice.
    display_.Show(image);
    displayBits_ = image.Bits();
    displayVersion_ = doc->model.ImageVersion();
}

void CKoptraView::resizeEvent(QResizeEvent* event)
{
    CView::resizeEvent(event);
    UpdateLayout();
}
