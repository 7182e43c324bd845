/*
 * Shows one document: the mode panel, a framed image area and two scroll bars. It paints the image
 * with the axis markers and a crop band on top. In crop and set-axes modes, left-button drags crop
 * the image or place and edit axis markers. Commands registered in the constructor switch modes,
 * undo, and show or clear the axis calibration. Each calibration change first goes through
 * PushUndoSnapshot, so a single undo record restores it. Settings and the main frame are reached
 * through the application instance. Each is checked for null, and fixed defaults apply when
 * settings are absent.
 */
#include "app/view/koptra_view.h"

#include "app/axes/axes_solution.h"
#include "app/axes/marker_editing.h"
#include "app/core/command_ids.h"
#include "app/core/message_box.h"
#include "app/data/output_format.h"
#include "app/dialogs/accept_axes_dialog.h"
#include "app/dialogs/marker_dialogs.h"
#include "app/document/filter_session.h"
#include "app/document/koptra_doc.h"
#include "app/filters/preview_coalescer.h"
#include "app/framework/image_convert.h"
#include "app/framework/ui_services.h"
#include "app/koptra_app.h"
#include "app/main_frame.h"
#include "app/never_show_dialog.h"
#include "app/panes/user_controls.h"
#include "app/view/accept_axes.h"

#include <QApplication>
#include <QCursor>
#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

namespace {

QColor ToQColor(Colorref c) { return QColor(ColorrefRed(c), ColorrefGreen(c), ColorrefBlue(c)); }

// ClientRect stores edges, while QRect takes an origin and a size.
QRect ToQRect(const ClientRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// Null when no application object exists; each caller then falls back to its own fixed default.
const AppSettings* Settings()
{
    CKoptraApp* app = CKoptraApp::Instance();
    return app ? &app->settings : nullptr;
}

CMainFrame* MainFrame()
{
    CKoptraApp* app = CKoptraApp::Instance();
    return app ? app->MainFrame() : nullptr;
}

QString FromWide(const std::wstring& text) { return QString::fromStdWString(text); }

// Interval of the auto-scroll timer, which runs only while a left-button drag is in progress.
constexpr int kScrollTimerMs = 100;

}  // namespace

CKoptraView::CKoptraView()
    : frame_(new QFrame(this)), hbar_(new QScrollBar(Qt::Horizontal, this)), vbar_(new QScrollBar(Qt::Vertical, this)),
      scrollTimer_(new QTimer(this))
{
    // A new view takes the current connect-lines setting. Without an application, the default in
    // data stands.
    if (const AppSettings* s = Settings()) data.connect = s->ConnectLines;
    frame_->setFrameShape(QFrame::Box);
    // Put beneath its sibling widgets, so the box never covers the scroll bars or the panel.
    frame_->lower();
    // The frame lies over the image area; moves without a button must reach the view.
    frame_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setMouseTracking(true);
    // Arrows move by the Scroll setting across and by one pixel down; pages by the shown size.
    for (QScrollBar* bar : {hbar_, vbar_}) {
        // Empty range until UpdateLayout knows the image size.
        bar->setRange(0, 0);
        // Any scroll repaints, because paintEvent reads the bar positions directly through
        // Scroll().
        QObject::connect(bar, &QScrollBar::valueChanged, this, [this] { update(); });
    }
    scrollTimer_->setInterval(kScrollTimerMs);
    QObject::connect(scrollTimer_, &QTimer::timeout, this, &CKoptraView::OnTimer);
    RegisterCommands();
}

CKoptraView::~CKoptraView() = default;

// Null when there is no document or it is not a CKoptraDoc.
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
}

void CKoptraView::RegisterModeCommand(int id, int mode)
{
    // Cropping and setting axes work without a calibration. Every other mode is greyed out and
    // refused until the axes are accepted.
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
    controls_ = new CUserControls(this);
    controls_->show();
    CKoptraDoc* doc = GetDocument();
    // A further window on a document starts with the calibration of its first window.
    if (doc && !doc->GetViews().empty() && doc->GetViews().front() != this) {
        // Skipped when the first view is not a CKoptraView.
        if (auto* first = dynamic_cast<CKoptraView*>(doc->GetViews().front())) data.CopyCalibrationFrom(first->data);
    }
    RebuildFormats();
    UpdateLayout();
    // Entering SetAxes first gives the panel and help text a valid state before a file record may
    // replace data.
    SetMode(SetAxes);
    // A window on a document file takes the next window record of the file.
    if (doc) doc->HandOverViewRecord(this);
    // A record from a file carries no printf formats, and its mode needs the panel.
    if (data.screenFormat.empty() || data.outputFormat.empty()) RebuildFormats();
    // A restored record may carry another mode. Entering it again syncs the panel, and for
    // TraceCurve it starts a trace.
    if (data.mode != SetAxes) SetMode(data.mode);
    if (CMainFrame* frame = MainFrame()) frame->UpdateViewStatus(this);
}

void CKoptraView::OnUpdate(CView*, long)
{
    UpdateLayout();
    update();
    // A null point resets the read-out: blank when calibrated, "no axes" otherwise.
    ShowCursorCoordinates(nullptr);
}

void CKoptraView::OnActivateView(bool)
{
    if (CMainFrame* frame = MainFrame()) frame->UpdateViewStatus(nullptr);
}

QString CKoptraView::GetPointCountText() const
{
    return FromWide(PointCountText(0, data.dataSets.Current().Count()));
}

void CKoptraView::UpdateLayout()
{
    int panelHeight = -1;
    if (controls_) {
        panelHeight = controls_->sizeHint().height();
        // The panel spans the view width less a 10-pixel margin on each side, clamped at 0 for
        // very narrow views.
        controls_->setGeometry(10, 10, std::max(width() - 20, 0), panelHeight);
    }
    CKoptraDoc* doc = GetDocument();
    // Without an image, the frame and bars keep their previous geometry and ranges.
    if (!doc || !doc->model.HasImage()) return;
    layout_ = ComputeLayout({0, 0, width(), height()}, panelHeight, doc->model.width, doc->model.height);
    frame_->setGeometry(ToQRect(layout_.frame));
    hbar_->setGeometry(ToQRect(layout_.horizontalBar));
    vbar_->setGeometry(ToQRect(layout_.verticalBar));
    const AppSettings* s = Settings();
    // The horizontal arrow step comes from the Scroll setting (at least 1, or 25 without
    // settings). Vertical arrows move one row.
    const int scroll = s ? std::max(s->Scroll, 1) : 25;
    hbar_->setSingleStep(scroll);
    vbar_->setSingleStep(1);
    // A page is the shown extent, kept at 1 or more so an empty view still has a valid step.
    hbar_->setPageStep(std::max(layout_.shownWidth, 1));
    vbar_->setPageStep(std::max(layout_.shownHeight, 1));
    hbar_->setRange(0, layout_.scrollRangeH);
    vbar_->setRange(0, layout_.scrollRangeV);
    update();
}

ScrollPosition CKoptraView::Scroll() const
{
    // An axis with no scroll range reads as position 0.
    return {layout_.scrollRangeH ? hbar_->value() : 0, layout_.scrollRangeV ? vbar_->value() : 0};
}

bool CKoptraView::ClientToImage(PixelPoint& p) const
{
    const CKoptraDoc* doc = GetDocument();
    // Without a document, a 0 by 0 image size is passed.
    return ::ClientToImage(layout_, Scroll(), doc ? doc->model.width : 0, doc ? doc->model.height : 0, p);
}

void CKoptraView::ImageToClient(PixelPoint& p) const { ::ImageToClient(layout_, Scroll(), p); }

PixelPoint CKoptraView::ToImage(const QPoint& client) const
{
    PixelPoint p{client.x(), client.y()};
    // The in-image result is ignored, so drags get the converted point even when the cursor has
    // left the image.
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
    // Already calibrated: there is nothing to accept.
    if (data.axisSet) return;
    AxisTransformation& t = data.transform;
    AxisMarkers& m = data.markers;
    // Copied into arrays that the dialog reads and writes in place. The log flags go into local
    // copies that reach the transform only on OK.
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
    // Taken before the log flags and axisSet change, so undo brings back the unaccepted state.
    PushUndoSnapshot(L"accept axes");
    t.logX = logX;
    t.logY = logY;
    SetStatusText(QStringLiteral("Axes accepted"));
    data.axisSet = 1;
    // The significant digits depend on the accepted pixel extent. They and the formats are rebuilt
    // before the point values are recalculated.
    UpdateSignificants();
    data.RecalculateValues();
    // Accepted axes switch straight to manual picking.
    SetMode(ManualPick);
    update();
}

void CKoptraView::DataSetsChanged()
{
    emit dataSetsChanged();
    Redraw();
}

void CKoptraView::SetMode(int mode)
{
    data.mode = mode;
    // A running trace stops on every mode change, including a change into TraceCurve, which then
    // starts a fresh trace.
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
    update();
}

void CKoptraView::SetHelpText(const QString& text)
{
    if (controls_) controls_->SetHelpText(text);
}

void CKoptraView::UpdateSignificants()
{
    if (!data.axisSet) {
        // Without axes only numsigx is set to -1, and numsigy keeps its value, before the formats
        // are rebuilt.
        data.numsigx = -1;
        RebuildFormats();
        return;
    }
    const AxisExtent e = GetAxisPixelExtent();
    SignificantDigits(e.nx, e.ny, data.numsigx, data.numsigy);
    RebuildFormats();
}

void CKoptraView::RebuildFormats()
{
    const AppSettings* s = Settings();
    const ViewFormats formats = ::RebuildFormats(data.numsigx, data.numsigy, s ? s->FormatString : L"\\x, \\y",
                                                 s ? s->ClipFormatString : L"\\X\\t\\Y");
    data.screenFormat = formats.screen.format;
    data.outputFormat = formats.output.format;
    // Each format whose escapes failed to unescape shows its own error box, so up to two boxes can
    // appear.
    for (const PrintfFormat* f : {&formats.screen, &formats.output})
        if (!f->unescapeError.empty())
            Ui().MessageBox(this, FromWide(f->unescapeError), QStringLiteral("Error:"), MB_OK | MB_ICONERROR);
}

// The formats are parsed once per change, not once per point.
const PointFormatter& CKoptraView::FormatterFor(const std::wstring& format, CachedFormatter& cache) const
{
    // Re-parsed only when the format text differs from the cached one. The cache is written from
    // const methods through the reference passed in.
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
    // Without a panel, the document's automatic window size is stored in the snapshot instead.
    const int windowSize = controls_ ? controls_->GetWindowSize() : doc->model.autoWinSize;
    PushViewRecord(doc->model.undo, data, windowSize, this, name);
    doc->SetModifiedFlag(true);
}

void CKoptraView::ShowCursorCoordinates(const QPoint* client)
{
    QString text;
    // An uncalibrated view always shows "no axes". A null point, or one outside the image or the
    // transform, leaves the text empty.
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
    // The CRLF line ends from AxisInfoText become plain LF for the Qt message box.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Ui().MessageBox(this, shown, QStringLiteral("Axes info:"), MB_OK | MB_ICONINFORMATION);
}

void CKoptraView::OnClearAxisInfo()
{
    const int answer = ShowNeverShowDialog(QStringLiteral("Are you sure you want to discard all set markers?"),
                                           QStringLiteral("Clear axes:"), MB_OKCANCEL | MB_ICONINFORMATION, IDOK,
                                           QStringLiteral("discardmarkers"), this);
    // Any answer other than IDOK cancels.
    if (answer != IDOK) {
        SetStatusText(QStringLiteral("Clear axis information canceled"));
        return;
    }
    SetStatusText(QStringLiteral("Axis information cleared"));
    // The snapshot is taken before the markers and the calibration are reset, so undo brings them
    // back.
    PushUndoSnapshot(L"clear axis information");
    data.markers.axisCount = 0;
    data.axisSet = 0;
    // Clearing also drops the separate-axes choice, so the next calibration starts without it.
    data.markers.useSepAxes = 0;
    SetMode(SetAxes);
}

void CKoptraView::ShiftPixelPositions(int dx, int dy)
{
    data.ShiftPixelPositions(dx, dy);
    update();
}

void CKoptraView::UpdateUndoCommand(CCmdUI& ui) const
{
    const CKoptraDoc* doc = GetDocument();
    // With no record, the command shows plain "Undo" and is disabled.
    const StateSnapshot* record = doc ? doc->model.undo.get() : nullptr;
    if (!record) {
        ui.SetText(QStringLiteral("&Undo\tCtrl+Z"));
        ui.Enable(false);
        return;
    }
    ui.SetText(QStringLiteral("Undo %1\tCtrl+Z").arg(FromWide(record->name)));
    // A view record can be undone only from the view that took it; an image record can be undone
    // from any view.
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
        // Returns the window size stored with the record, which the panel then shows.
        const int windowSize = view->RestoreInto(data);
        // Records read from files carry no printf formats.
        if (data.screenFormat.empty() || data.outputFormat.empty()) RebuildFormats();
        if (controls_) controls_->SetWindowSizeText(windowSize);
        UpdateLayout();
        update();
        // Re-entering the restored mode syncs the panel and restarts tracing when the mode is
        // TraceCurve.
        SetMode(data.mode);
    } else if (!doc->UndoImageChange()) {
        doc->model.ClearUndo();
        return;
    }
    SetStatusText(QStringLiteral("Undo complete"));
    // One level of undo: the record is cleared once it has been used.
    doc->model.ClearUndo();
}

void CKoptraView::RefreshDisplayImage()
{
    const CKoptraDoc* doc = GetDocument();
    if (!doc) return;
    const ImageBitmap& image = doc->model.image;
    // The pixel address is checked too: a wrapped display must never outlive its pixels.
    if (displayValid_ && displayGeneration_ == doc->ImageGeneration() && displayBits_ == image.Bits()) return;
    // The display wraps the document's own rows: a large image is not held twice.
    display_ = WrapBitmapRows(image);
    // Only a wrapped bottom-up image is flipped at paint time. A converted copy is drawn without a
    // flip.
    displayFlipped_ = !display_.isNull() && !image.IsTopDown();
    if (display_.isNull()) {
        display_ = ImageBitmapToQImage(image);
        // Counts each time wrapping failed and a full copy was made instead.
        ++conversions_;
    }
    displayBits_ = image.Bits();
    displayGeneration_ = doc->ImageGeneration();
    displayValid_ = true;
}

int CKoptraView::SymbolSize() const
{
    const AppSettings* s = Settings();
    // Half the side length of a marker square in pixels: at least 1, or 3 without settings.
    return s ? std::max(s->Symbolsize, 1) : 3;
}

void CKoptraView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Colorref back = kWhite;
    if (CMainFrame* frame = MainFrame()) back = frame->dialogBackColor();
    painter.fillRect(rect(), ToQColor(back));

    const CKoptraDoc* doc = GetDocument();
    if (!doc || !doc->model.HasImage() || layout_.shownWidth < 1 || layout_.shownHeight < 1) return;
    RefreshDisplayImage();
    const QRect shown(layout_.imageOrigin.x, layout_.imageOrigin.y, layout_.shownWidth, layout_.shownHeight);
    // Black shows wherever the shown area extends past the image.
    painter.fillRect(shown, Qt::black);
    const ScrollPosition scroll = Scroll();
    // The source rectangle never reaches past the image edge.
    const int w = std::min(layout_.shownWidth, doc->model.width);
    const int h = std::min(layout_.shownHeight, doc->model.height);
    if (!displayFlipped_) {
        painter.drawImage(QPoint(shown.left(), shown.top()), display_, QRect(scroll.h, scroll.v, w, h));
    } else {
        // Bottom-up rows: the shown rows, last first, mirrored into place.
        painter.save();
        painter.translate(shown.left(), shown.top() + h);
        painter.scale(1, -1);
        // For example, a 100-row bottom-up image scrolled to v = 10 with 50 rows shown reads
        // stored rows 40 to 89. The flip puts stored row 89, which is image row 10, at the top.
        painter.drawImage(QPoint(0, 0), display_, QRect(scroll.h, display_.height() - scroll.v - h, w, h));
        painter.restore();
    }

    painter.save();
    painter.setClipRect(shown);
    // Marker positions are image pixels. The translation applies the scroll offset, and the clip
    // keeps the squares and labels inside the shown area.
    painter.translate(shown.left() - scroll.h, shown.top() - scroll.v);
    DrawMarkerOverlay(painter);
    painter.restore();
    // The band is drawn after restore, because CropBandRect already yields client coordinates.
    DrawCropBand(painter);
}

void CKoptraView::DrawMarkerOverlay(QPainter& painter) const
{
    // Markers are drawn only in set-axes mode.
    if (data.mode != SetAxes) return;
    const AppSettings* s = Settings();
    const QColor color = ToQColor(s ? s->Markcolor : MakeColorref(255, 0, 0));
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    const int S = SymbolSize();
    auto square = [&](int x, int y) {
        const QPoint corners[] = {{x - S, y - S}, {x + S, y - S}, {x + S, y + S}, {x - S, y + S}, {x - S, y - S}};
        painter.drawPolyline(corners, 5);
    };
    const AxisMarkers& m = data.markers;
    // At most four markers are drawn, whatever axisCount holds.
    for (int i = 0; i < std::min(m.axisCount, 4); ++i) {
        square(m.pixX[i], m.pixY[i]);
        const QString label = FromWide(MarkerLabel(m, i));
        const QFontMetrics metrics = painter.fontMetrics();
        // The label sits below the square, starting 4 pixels in from its left edge.
        painter.drawText(QPoint(m.pixX[i] - S + 4, m.pixY[i] + S + metrics.ascent()), label);
    }
    // While a marker is being placed, dragStart_ follows the cursor and shows as an extra square.
    if (leftDrag_) square(dragStart_.x, dragStart_.y);
}

QRect CKoptraView::CropBandRect() const
{
    PixelPoint a = cropA_, b = cropB_;
    ImageToClient(a);
    ImageToClient(b);
    // Dragged up or left, the band still shows between the two corners.
    const QRect band(QPoint(std::min(a.x, b.x), std::min(a.y, b.y)), QPoint(std::max(a.x, b.x) - 1, std::max(a.y, b.y) - 1));
    const QRect shown(layout_.imageOrigin.x, layout_.imageOrigin.y, layout_.shownWidth, layout_.shownHeight);
    return band.intersected(shown);
}

void CKoptraView::DrawCropBand(QPainter& painter) const
{
    if (!cropBand_) return;
    const QRect band = CropBandRect();
    if (band.isEmpty()) return;
    painter.save();
    // XOR with white inverts the pixels under the band, so it shows on any image colour.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(band, Qt::white);
    painter.restore();
}

void CKoptraView::DrawCropRectangle(PixelPoint a, PixelPoint b)
{
    // Calling again with the same corners turns the band off. mouseMoveEvent relies on this,
    // calling once with the old corners and then with the new ones.
    if (cropBand_ && a == cropA_ && b == cropB_) {
        cropBand_ = false;
    } else {
        cropBand_ = true;
        cropA_ = a;
        cropB_ = b;
    }
    update();
}

void CKoptraView::resizeEvent(QResizeEvent* event)
{
    CView::resizeEvent(event);
    UpdateLayout();
}

void CKoptraView::StartScrollTimer()
{
    StopScrollTimer();
    scrollTimer_->start();
}

void CKoptraView::StopScrollTimer() { scrollTimer_->stop(); }

bool CKoptraView::ScrollTimerRunning() const { return scrollTimer_->isActive(); }

void CKoptraView::EndDrag()
{
    leftDrag_ = false;
    StopScrollTimer();
}

void CKoptraView::mousePressEvent(QMouseEvent* event)
{
    // Accepted in every case, so the press never reaches the parent frame.
    event->accept();
    // Only the left button counts, and a second press during a drag is ignored.
    if (event->button() != Qt::LeftButton || leftDrag_) return;
    const QPoint q = event->position().toPoint();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (data.mode) {
    case CropImage: LeftDownCrop(q); break;
    case SetAxes:
        // Once axes are set, a click in set-axes mode asks to clear them instead of placing a
        // marker.
        if (data.axisSet)
            ClearAxesByClick();
        else
            LeftDownSetAxes(q, ctrl);
        break;
    default: break;
    }
}

void CKoptraView::LeftDownCrop(const QPoint& q)
{
    PixelPoint p{q.x(), q.y()};
    // A press outside the image beeps and starts no crop.
    if (!ClientToImage(p)) {
        QApplication::beep();
        SetStatusText(QStringLiteral("Outside image"));
        return;
    }
    leftDrag_ = true;
    StartScrollTimer();
    dragStart_ = dragEnd_ = p;
    // The first call, with equal corners, turns the band on.
    DrawCropRectangle(dragStart_, dragEnd_);
    ShowCursorCoordinates(&q);
    SetStatusText(QStringLiteral("Cropping..."));
}

void CKoptraView::ClearAxesByClick()
{
    // Any answer other than IDOK leaves the axes as they are.
    const int answer = ShowNeverShowDialog(QStringLiteral("Are you sure you want to clear the current axes?"),
                                           QStringLiteral("Clear axes:"), MB_OKCANCEL, IDOK, QStringLiteral("clearaxes"), this);
    if (answer != IDOK) {
        SetStatusText(QStringLiteral("Axes not cleared"));
        return;
    }
    PushUndoSnapshot(L"clear axes");
    // Only axisSet is cleared; the markers stay, unlike Clear Axis Info.
    data.axisSet = 0;
    SetMode(SetAxes);
    update();
    SetStatusText(QStringLiteral("Axes cleared"));
}

void CKoptraView::LeftDownSetAxes(const QPoint& q, bool ctrl)
{
    PixelPoint p{q.x(), q.y()};
    if (!ClientToImage(p)) return;
    // With Ctrl held and at least one marker present, the point goes through AlignToMarker.
    if (data.markers.axisCount > 0 && ctrl) AlignToMarker(p);
    dragStart_ = p;
    const int hit = HitMarker(data.markers, p.x, p.y, SymbolSize());
    // A click on an existing marker opens its edit dialog instead of starting a drag.
    if (hit >= 0) {
        ModifyMarker(hit);
        return;
    }
    // With every marker set, a click on empty space opens the accept dialog again.
    if (AllMarkersSet(data.markers)) {
        AcceptAxes();
        return;
    }
    SetStatusText(QStringLiteral("Setting marker"));
    // The marker is completed on release in LeftUpSetAxes. The timer scrolls the view if the
    // cursor leaves the shown area.
    leftDrag_ = true;
    StartScrollTimer();
    update();
}

void CKoptraView::ModifyMarker(int index)
{
    AxisMarkers& m = data.markers;
    const MarkerEditRules rules = ModifyRules(m, index);
    // The rules decide which values may be edited and whether deleting is offered.
    CModifyMarkerDlg dialog(rules.deleteAllowed, rules.xEditable, rules.yEditable, m.valX[index], m.valY[index], this);
    const int result = Ui().ExecDialog(dialog);
    if (result == IDOK) {
        PushUndoSnapshot(L"modify marker");
        SetStatusText(QStringLiteral("Marker modified"));
        m.valX[index] = dialog.X;
        m.valY[index] = dialog.Y;
        update();
    } else if (result == kDeleteMarkerResult) {
        PushUndoSnapshot(L"delete marker");
        SetStatusText(QStringLiteral("Marker deleted"));
        DeleteMarker(m, index);
        SetMode(SetAxes);
        update();
    } else {
        SetStatusText(QStringLiteral("Modify marker canceled"));
    }
}

void CKoptraView::mouseMoveEvent(QMouseEvent* event)
{
    // Taken here, so the child frame does not clear the read-out.
    event->accept();
    const QPoint q = event->position().toPoint();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (leftDrag_) {
        if (data.mode == CropImage) {
            // The first call erases the old band (same corners) and the second draws the band to
            // the new end point.
            DrawCropRectangle(dragStart_, dragEnd_);
            dragEnd_ = ToImage(q);
            DrawCropRectangle(dragStart_, dragEnd_);
        } else if (data.mode == SetAxes) {
            PixelPoint p = ToImage(q);
            if (data.markers.axisCount > 0 && ctrl) AlignToMarker(p);
            // Repaint only when the aligned pixel actually moved.
            if (!(p == dragStart_)) {
                dragStart_ = p;
                update();
            }
        }
        ShowCursorCoordinates(&q);
        return;
    }
    const QRect shown(layout_.imageOrigin.x, layout_.imageOrigin.y, layout_.shownWidth, layout_.shownHeight);
    // Outside a drag, the read-out shows coordinates only over the shown image area.
    if (shown.contains(q))
        ShowCursorCoordinates(data.axisSet ? &q : nullptr);
    else
        ShowCursorCoordinates(nullptr);
}

void CKoptraView::leaveEvent(QEvent* event)
{
    // During a drag, the read-out keeps its last value.
    if (!leftDrag_) ShowCursorCoordinates(nullptr);
    CView::leaveEvent(event);
}

void CKoptraView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !leftDrag_) return;
    const QPoint q = event->position().toPoint();
    if (data.mode == CropImage) {
        EndDrag();
        // The end corner comes from the release point, not from the last move.
        dragEnd_ = ToImage(q);
        cropBand_ = false;
        update();
        // The corners are passed as dragged, in any order.
        if (CKoptraDoc* doc = GetDocument()) doc->Crop(dragStart_, dragEnd_);
        // After a crop, both bars return to the top-left.
        hbar_->setValue(0);
        vbar_->setValue(0);
    } else if (data.mode == SetAxes) {
        LeftUpSetAxes(q, event->modifiers() & Qt::ControlModifier);
    } else {
        // Other modes only end the drag.
        EndDrag();
    }
}

void CKoptraView::LeftUpSetAxes(const QPoint& q, bool ctrl)
{
    AxisMarkers& m = data.markers;
    PixelPoint p = ToImage(q);
    if (m.axisCount > 0 && ctrl) AlignToMarker(p);
    if (!(p == dragStart_)) {
        dragStart_ = p;
        update();
    }
    EndDrag();
    SetStatusText(QStringLiteral("Enter new coordinates..."));
    CEnterCoordsDlg dialog(m.axisCount, &m.useSepAxes, this);
    // Without separate axes, the dialog for a further marker starts from the values of the first
    // marker.
    if (!m.useSepAxes && m.axisCount > 0) {
        dialog.X = m.valX[0];
        dialog.Y = m.valY[0];
        dialog.Prepare();
    }
    // Cancel discards the marker. The repaint drops the drag square because leftDrag_ is now
    // false.
    if (Ui().ExecDialog(dialog) != IDOK) {
        update();
        SetStatusText(QStringLiteral("Marker canceled..."));
        return;
    }
    SetStatusText(QStringLiteral("Marker added..."));
    PushUndoSnapshot(L"add marker");
    // The marker goes to the release point, after any alignment.
    AddMarker(m, dragStart_.x, dragStart_.y, dialog.X, dialog.Y);
    update();
    SetMode(SetAxes);
    // The last marker needed opens the accept dialog at once.
    if (AllMarkersSet(m)) AcceptAxes();
}

void CKoptraView::OnCaptureChanged()
{
    // Nothing to cancel outside a drag.
    if (!leftDrag_) return;
    SetStatusText(QStringLiteral("Action canceled..."));
    EndDrag();
    cropBand_ = false;
    update();
}

void CKoptraView::focusOutEvent(QFocusEvent* event)
{
    // Another window, a modal dialog or a popup took the mouse from a drag.
    if (leftDrag_) OnCaptureChanged();
    CView::focusOutEvent(event);
}

void CKoptraView::changeEvent(QEvent* event)
{
    // Deactivation also cancels a drag, covering cases where no focus-out event arrives.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && leftDrag_) OnCaptureChanged();
    CView::changeEvent(event);
}

void CKoptraView::OnTimer()
{
    if (!leftDrag_) return;
    // cursorPosition, when set, supplies the position instead of the real cursor.
    const QPoint c = cursorPosition ? cursorPosition() : mapFromGlobal(QCursor::pos());
    const int left = layout_.imageOrigin.x, top = layout_.imageOrigin.y;
    // Each direction is -1, 0 or 1: before, inside or past the shown area along that axis.
    const int dirX = c.x() < left ? -1 : (c.x() >= left + layout_.shownWidth ? 1 : 0);
    const int dirY = c.y() < top ? -1 : (c.y() >= top + layout_.shownHeight ? 1 : 0);
    const AppSettings* s = Settings();
    const int step = s ? std::max(s->Scroll, 1) : 25;
    bool moved = false;
    auto scroll = [&](QScrollBar* bar, int dir, int range) {
        const int position = bar->value();
        if (dir < 0 && position >= 1) bar->setValue(std::max(position - step, 0));
        // For example, with step 25 and range 300, position 10 moving back goes to 0, and position
        // 290 moving on stops at 300.
        if (dir > 0 && position < range) bar->setValue(std::min(position + step, range));
        // Records whether either bar changed, so one repaint covers both.
        moved = moved || bar->value() != position;
    };
    scroll(vbar_, dirY, layout_.scrollRangeV);
    scroll(hbar_, dirX, layout_.scrollRangeH);
    if (moved) update();
}
