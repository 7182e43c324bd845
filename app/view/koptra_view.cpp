#include "app/view/koptra_view.h"

#include "app/core/command_ids.h"
#include "app/document/koptra_doc.h"
#include "app/framework/image_convert.h"
#include "app/koptra_app.h"
#include "app/main_frame.h"
#include "app/view/accept_axes.h"

#include <QFrame>
#include <QPainter>
#include <QScrollBar>

namespace {

QColor ToQColor(Colorref c) { return QColor(ColorrefRed(c), ColorrefGreen(c), ColorrefBlue(c)); }

QRect ToQRect(const ClientRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

}  // namespace

CKoptraView::CKoptraView()
    : frame_(new QFrame(this)), hbar_(new QScrollBar(Qt::Horizontal, this)), vbar_(new QScrollBar(Qt::Vertical, this))
{
    if (CKoptraApp* app = CKoptraApp::Instance()) data.connect = app->settings.ConnectLines;
    frame_->setFrameShape(QFrame::Box);
    frame_->lower();
    // Arrows move by the Scroll setting across and by one pixel down; pages by the shown size.
    for (QScrollBar* bar : {hbar_, vbar_}) {
        bar->setRange(0, 0);
        QObject::connect(bar, &QScrollBar::valueChanged, this, [this] { update(); });
    }
    RegisterCommands();
}

CKoptraView::~CKoptraView() = default;

CKoptraDoc* CKoptraView::GetDocument() const { return dynamic_cast<CKoptraDoc*>(CView::GetDocument()); }

void CKoptraView::RegisterCommands()
{
    OnCommand(ID_EDIT_UNDO, [this] { OnEditUndo(); }, [this](CCmdUI& ui) { UpdateUndoCommand(ui); });
}

void CKoptraView::OnInitialUpdate()
{
    CKoptraDoc* doc = GetDocument();
    // A further window on a document starts with the calibration of its first window.
    if (doc && !doc->GetViews().empty() && doc->GetViews().front() != this) {
        if (auto* first = dynamic_cast<CKoptraView*>(doc->GetViews().front())) data.CopyCalibrationFrom(first->data);
    }
    UpdateLayout();
    data.mode = SetAxes;
    // A window on a document file takes the next window record of the file.
    if (doc) doc->HandOverViewRecord(this);
    if (CKoptraApp* app = CKoptraApp::Instance())
        if (CMainFrame* frame = app->MainFrame()) frame->UpdateViewStatus(this);
}

void CKoptraView::OnUpdate(CView*, long)
{
    UpdateLayout();
    update();
}

void CKoptraView::OnActivateView(bool)
{
    if (CKoptraApp* app = CKoptraApp::Instance())
        if (CMainFrame* frame = app->MainFrame()) frame->UpdateViewStatus(nullptr);
}

QString CKoptraView::GetPointCountText() const { return QString::fromStdWString(PointCountText(0, 0)); }

void CKoptraView::UpdateLayout()
{
    CKoptraDoc* doc = GetDocument();
    if (!doc || !doc->model.HasImage()) return;
    layout_ = ComputeLayout({0, 0, width(), height()}, -1, doc->model.width, doc->model.height);
    frame_->setGeometry(ToQRect(layout_.frame));
    hbar_->setGeometry(ToQRect(layout_.horizontalBar));
    vbar_->setGeometry(ToQRect(layout_.verticalBar));
    const int scroll = CKoptraApp::Instance() ? std::max(CKoptraApp::Instance()->settings.Scroll, 1) : 25;
    hbar_->setSingleStep(scroll);
    vbar_->setSingleStep(1);
    hbar_->setPageStep(std::max(layout_.shownWidth, 1));
    vbar_->setPageStep(std::max(layout_.shownHeight, 1));
    hbar_->setRange(0, layout_.scrollRangeH);
    vbar_->setRange(0, layout_.scrollRangeV);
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

bool CKoptraView::PixelToGraph(double& X, double& Y, PixelPoint pixel) const
{
    return ::PixelToGraph(data.transform, data.axisSet != 0, pixel, X, Y);
}

bool CKoptraView::GraphToPixel(double X, double Y, int& px, int& py) const
{
    return ::GraphToPixel(data.transform, X, Y, px, py);
}

void CKoptraView::AlignToMarker(PixelPoint& p) const { ::AlignToMarker(data.markers, p); }

AxisExtent CKoptraView::GetAxisPixelExtent() const { return ::GetAxisPixelExtent(data.axisSet != 0, data.markers, data.transform); }

void CKoptraView::AcceptAxes(AcceptAxesDialog& dialog)
{
    if (data.axisSet) return;
    double A[4] = {data.transform.A1, data.transform.A2, data.transform.A3, data.transform.A4};
    double B[2] = {data.transform.B1, data.transform.B2};
    int logX = data.transform.logX, logY = data.transform.logY;
    const int result = dialog.Run(data.markers.useSepAxes, A, B, data.markers.valX, data.markers.valY, data.markers.pixX, data.markers.pixY, logX, logY);
    // The dialog writes the transformation whenever it recomputes, also when it is cancelled.
    data.transform.A1 = A[0]; data.transform.A2 = A[1]; data.transform.A3 = A[2]; data.transform.A4 = A[3];
    data.transform.B1 = B[0]; data.transform.B2 = B[1];
    if (result != 1) {
        SetStatusText(QStringLiteral("Axes not accepted"));
        return;
    }
    data.transform.logX = logX;
    data.transform.logY = logY;
    SetStatusText(QStringLiteral("Axes accepted"));
    data.axisSet = 1;
    update();
}

void CKoptraView::ShiftPixelPositions(int dx, int dy)
{
    data.ShiftPixelPositions(dx, dy);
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
    ui.SetText(QStringLiteral("Undo %1\tCtrl+Z").arg(QString::fromStdWString(record->name)));
    ui.Enable(!(record->kind == SnapshotKind::View && record->owner != this));
}

void CKoptraView::OnEditUndo()
{
    CKoptraDoc* doc = GetDocument();
    if (!doc || !doc->model.undo) return;
    const StateSnapshot& record = *doc->model.undo;
    if (record.kind == SnapshotKind::View) return;  // window records return with the windows' data
    if (doc->UndoImageChange()) SetStatusText(QStringLiteral("Undo complete"));
    doc->model.ClearUndo();
}

void CKoptraView::RefreshDisplayImage()
{
    const CKoptraDoc* doc = GetDocument();
    if (!doc) return;
    if (displayValid_ && displayGeneration_ == doc->ImageGeneration()) return;
    display_ = ImageBitmapToQImage(doc->model.image);
    displayGeneration_ = doc->ImageGeneration();
    displayValid_ = true;
    ++conversions_;
}

void CKoptraView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Colorref back = kWhite;
    if (CKoptraApp* app = CKoptraApp::Instance())
        if (CMainFrame* frame = app->MainFrame()) back = frame->dialogBackColor();
    painter.fillRect(rect(), ToQColor(back));

    const CKoptraDoc* doc = GetDocument();
    if (!doc || !doc->model.HasImage() || layout_.shownWidth < 1 || layout_.shownHeight < 1) return;
    RefreshDisplayImage();
    const QRect shown(layout_.imageOrigin.x, layout_.imageOrigin.y, layout_.shownWidth, layout_.shownHeight);
    painter.fillRect(shown, Qt::black);
    const ScrollPosition scroll = Scroll();
    const int w = std::min(layout_.shownWidth, doc->model.width);
    const int h = std::min(layout_.shownHeight, doc->model.height);
    painter.drawImage(QPoint(shown.left(), shown.top()), display_, QRect(scroll.h, scroll.v, w, h));
}

void CKoptraView::resizeEvent(QResizeEvent* event)
{
    CView::resizeEvent(event);
    UpdateLayout();
}
