// The window's paint: the image and every overlay composed in one pass.

#include "appcore/axes/marker_editing.h"
#include "ui/document/koptra_doc.h"
#include "ui/shell/main_frame.h"
#include "appcore/data/point_preview.h"
#include "ui/view/koptra_view.h"
#include "ui/view/mark_layer.h"
#include "ui/view/overlay_marks.h"
#include "ui/view/view_support.h"

#include <QPaintEvent>
#include <QPainter>

#include <cstdint>

using view_support::FromWide;
using view_support::MainFrame;
using view_support::Settings;
using view_support::ToQColor;

namespace {

// A marker label is skipped when its anchor lies more than this many pixels above, below or left
// of the shown box; to the right there is no slack, because the text runs rightward from its
// anchor.
constexpr int64_t kLabelReach = 4000;  // wider and taller than any marker label

}  // namespace

// The size comes from the settings but is never below 1, so a stored 0 still gives 1. It is 3 when
// there are no settings.
int CKoptraView::SymbolSize() const
{
    const AppSettings* s = Settings();
    return s ? std::max(s->Symbolsize, 1) : 3;
}

// The whole client area takes the frame's dialog colour, or white without a frame. The image goes
// only into a shown area of at least one pixel each way. That area is filled black first, so
// wherever it is larger than the image the rest stays black. w and h are the lesser of the shown
// size and the image size.
void CKoptraView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    Colorref back = kWhite;
    if (CMainFrame* frame = MainFrame()) back = frame->dialogBackColor();
    painter.fillRect(rect(), ToQColor(back));

    const CKoptraDoc* doc = GetDocument();
    if (!doc || !doc->model.HasImage() || layout_.shownWidth < 1 || layout_.shownHeight < 1) return;
    RefreshDisplayImage();
    const QRect shown = ShownArea();
    painter.fillRect(shown, Qt::black);
    const ScrollPosition scroll = Scroll();
    const int w = std::min(layout_.shownWidth, doc->model.width);
    const int h = std::min(layout_.shownHeight, doc->model.height);
    display_.Draw(painter, shown.topLeft(), QRect(scroll.h, scroll.v, w, h));

    // The overlays below draw in image pixels: the translation maps image pixel (scroll.h,
    // scroll.v) to the shown area's top-left. For example, with shown.left 20 and scroll.h 100,
    // client x 25 is image x 105.
    painter.save();
    painter.setClipRect(shown);
    painter.translate(shown.left() - scroll.h, shown.top() - scroll.v);
    // The image pixels this paint shows: many marks are drawn as the pixels they cover there.
    const QRect dirty = event->rect().intersected(shown).translated(scroll.h - shown.left(), scroll.v - shown.top());
    // QRect's right() and bottom() are inclusive, so the box holds the last pixel too: a 5-wide
    // rect at x 10 gives left 10 and right 14.
    const PixelBox area{dirty.left(), dirty.top(), dirty.right(), dirty.bottom()};
    if (pointPreview) {
        // The preview's curves replace every overlay of the window's own.
        DrawPointPreview(painter, area);
    } else {
        DrawMarkerOverlay(painter);
        DrawPointOverlay(painter, area);
        if (controls_ && data.mode == TraceCurve) DrawTraceOverlay(painter);
        DrawRubberBand(painter);
    }
    painter.restore();
    // The crop band is drawn after restore(), so it uses client coordinates with no clip;
    // CropBandRect cuts it to the shown area itself.
    DrawCropBand(painter);
}

// Marks are drawn only while the axes are being set, in red when there are no settings. No more
// than four markers are drawn, whatever axisCount says.
void CKoptraView::DrawMarkerOverlay(QPainter& painter) const
{
    if (data.mode != SetAxes) return;
    const AppSettings* s = Settings();
    const QColor color = ToQColor(s ? s->Markcolor : MakeColorref(255, 0, 0));
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    const int S = SymbolSize();
    const PixelBox box = ShownBox(layout_, Scroll(), 2);
    const AxisMarkers& m = data.markers;
    const QFontMetrics metrics = painter.fontMetrics();
    for (int i = 0; i < std::min(m.axisCount, 4); ++i) {
        DrawSquare(painter, {m.pixX[i], m.pixY[i]}, S, box);
        // Markers read from a file may lie anywhere: a label far from the shown area is skipped.
        const int64_t x = int64_t{m.pixX[i]} - S + 4, y = int64_t{m.pixY[i]} + S + metrics.ascent();
        if (x > box.right || x < box.left - kLabelReach || y < box.top - kLabelReach || y > box.bottom + kLabelReach)
            continue;
        painter.drawText(QPoint(static_cast<int>(x), static_cast<int>(y)), FromWide(MarkerLabel(m, i)));
    }
    // During a left drag, the point where the drag began is marked as well.
    if (leftDrag_) DrawSquare(painter, dragStart_, S, box);
}

// The corners become client coordinates. A QRect built from two points includes both, so 1 is
// taken off the far corner: corners (10,10) and (20,15) give a 10 by 5 band. Equal corners give an
// empty rect.
QRect CKoptraView::CropBandRect() const
{
    PixelPoint a = cropA_, b = cropB_;
    ImageToClient(a);
    ImageToClient(b);
    // Dragged up or left, the band still shows between the two corners.
    const QRect band(QPoint(std::min(a.x, b.x), std::min(a.y, b.y)), QPoint(std::max(a.x, b.x) - 1, std::max(a.y, b.y) - 1));
    const QRect shown = ShownArea();
    return band.intersected(shown);
}

// XOR with white inverts every pixel under the band, so it shows over any picture. An empty band
// draws nothing.
void CKoptraView::DrawCropBand(QPainter& painter) const
{
    if (!cropBand_) return;
    const QRect band = CropBandRect();
    if (band.isEmpty()) return;
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(band, Qt::white);
    painter.restore();
}

// Calling this again with the same corners while the band shows hides it. Any other corners show a
// new band. Either way, the image area is repainted.
void CKoptraView::DrawCropRectangle(PixelPoint a, PixelPoint b)
{
    if (cropBand_ && a == cropA_ && b == cropB_) {
        cropBand_ = false;
    } else {
        cropBand_ = true;
        cropA_ = a;
        cropB_ = b;
    }
    UpdateImageArea();
}

// Returns the client rect covering a mark at `at`, or the segment from `at` to `to`, padded by S +
// T. For example, with x 50, S 3, T 2, no scroll and shown.left 10, the rect spans x 55 to 65.
// Each edge is clamped to one pixel beyond the shown area before the cast to int.
QRect CKoptraView::MarkRect(PixelPoint at, std::optional<PixelPoint> to) const
{
    const OverlayStyle style = MarkStyle(SymbolSize());
    const int64_t reach = int64_t{style.S} + style.T;  // beyond the ring on every side
    const PixelPoint end = to.value_or(at);
    const ScrollPosition scroll = Scroll();
    const QRect shown = ShownArea();
    // In 64 bits and cut to the shown area: points and sizes may be anywhere in the int range.
    auto clientX = [&](int64_t x) {
        return static_cast<int>(std::clamp<int64_t>(x - scroll.h + shown.left(), shown.left() - 1, int64_t{shown.right()} + 1));
    };
    auto clientY = [&](int64_t y) {
        return static_cast<int>(std::clamp<int64_t>(y - scroll.v + shown.top(), shown.top() - 1, int64_t{shown.bottom()} + 1));
    };
    const int left = clientX(std::min(at.x, end.x) - reach), right = clientX(std::max(at.x, end.x) + reach);
    const int top = clientY(std::min(at.y, end.y) - reach), bottom = clientY(std::max(at.y, end.y) + reach);
    return QRect(QPoint(left, top), QPoint(right, bottom)).intersected(shown);
}

// Nothing is drawn without the controls or with the data pane hidden. The connecting line goes
// down first, under the marks. Each point gets class 1 if selected and 0 otherwise, drawn in the
// matching colour passed to Draw. Points past the end of the flags count as unselected.
void CKoptraView::DrawPointOverlay(QPainter& painter, const PixelBox& area) const
{
    if (!controls_ || !DataPaneShown()) return;
    const OverlayStyle style = MarkStyle(SymbolSize());
    const PixelBox box = ShownBox(layout_, Scroll(), style.T + 2);
    const std::vector<DataPoint>& points = data.dataSets.Current().points;
    painter.setBrush(Qt::NoBrush);
    if (data.connect && points.size() > 1) {
        painter.setPen(QPen(style.mark, 1));
        DrawPolyline(painter, points, [](const DataPoint& p) { return PixelPoint{p.px, p.py}; }, box);
    }
    // Selected marks show over the others.
    marks_->Begin(area, style.S, style.T, 2);
    const std::vector<uint8_t>& flags = data.dataSets.SelectionFlags();  // one per point
    for (size_t i = 0; i < points.size(); ++i)
        marks_->Add(i < flags.size() && flags[i] ? 1 : 0, {points[i].px, points[i].py});
    marks_->Draw(painter, {style.mark, style.selected});
    const QPen selected = style.Pen(style.selected);
    // While a point is being placed by a drag and no band is active, the drag start shows in the
    // selected pen.
    const bool placing = data.mode == ManualPick || data.mode == TraceCurve || data.mode == ViewMode::ScanForSymbols;
    if (!leftBand_ && leftDrag_ && placing) {
        painter.setPen(selected);
        DrawSquare(painter, dragStart_, style.S, box);
    }
    // Symbol matches are drawn last, over the points.
    DrawSymbolMatches(painter, area);
}

// The outline shows during a left band or when rightState_ is 2.
void CKoptraView::DrawRubberBand(QPainter& painter) const
{
    if (!leftBand_ && rightState_ != 2) return;
    // The outline inverts what lies under it, so it shows on any picture; each pixel of it is
    // inverted once, corners included.
    const PixelBox box = ShownBox(layout_, Scroll(), 2);
    // Sorting and clamping the corners to the shown box keeps every value in int range. Width and
    // height include both ends: x0 10 and x1 14 give w 5.
    const int64_t x0 = std::clamp<int64_t>(std::min(dragStart_.x, dragEnd_.x), box.left, box.right);
    const int64_t x1 = std::clamp<int64_t>(std::max(dragStart_.x, dragEnd_.x), box.left, box.right);
    const int64_t y0 = std::clamp<int64_t>(std::min(dragStart_.y, dragEnd_.y), box.top, box.bottom);
    const int64_t y1 = std::clamp<int64_t>(std::max(dragStart_.y, dragEnd_.y), box.top, box.bottom);
    const int w = static_cast<int>(x1 - x0 + 1), h = static_cast<int>(y1 - y0 + 1);
    const int left = static_cast<int>(x0), top = static_cast<int>(y0);
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.fillRect(QRect(left, top, w, 1), Qt::black);
    // A band one pixel tall gets only its top row. The sides cover just the rows between top and
    // bottom, and the right side is skipped when w is 1.
    if (h > 1) painter.fillRect(QRect(left, top + h - 1, w, 1), Qt::black);
    if (h > 2) {
        painter.fillRect(QRect(left, top + 1, 1, h - 2), Qt::black);
        if (w > 1) painter.fillRect(QRect(left + w - 1, top + 1, 1, h - 2), Qt::black);
    }
    painter.restore();
}

// Points whose graph values GraphToPixel rejects are dropped, and a curve with none left is
// skipped. The colours repeat every 16 curves, so curve 17 uses colour 1.
void CKoptraView::DrawPointPreview(QPainter& painter, const PixelBox& area) const
{
    const OverlayStyle style = MarkStyle(SymbolSize());
    const PixelBox box = ShownBox(layout_, Scroll(), style.T + 2);
    painter.setBrush(Qt::NoBrush);
    std::vector<double> xs, ys;
    std::vector<PixelPoint> pixels;
    const int curves = pointPreview->GetCurveCount();
    for (int c = 0; c < curves; ++c) {
        pointPreview->GetCurve(c, xs, ys);
        pixels.clear();
        for (size_t i = 0; i < std::min(xs.size(), ys.size()); ++i) {
            PixelPoint p;
            if (GraphToPixel(xs[i], ys[i], p.x, p.y)) pixels.push_back(p);
        }
        if (pixels.empty()) continue;
        const QColor color = ToQColor(PointPreviewColors[c % 16]);
        painter.setPen(QPen(color, 1));
        DrawPolyline(painter, pixels, [](PixelPoint p) { return p; }, box);
        // Each curve's marks over its own line, under the next curve.
        marks_->Begin(area, style.S, style.T, 1);
        for (PixelPoint p : pixels) marks_->Add(0, p);
        marks_->Draw(painter, {color});
    }
}
