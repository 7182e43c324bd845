// The window's paint: the image and every overlay composed in one pass.

#include "app/axes/marker_editing.h"
#include "app/document/koptra_doc.h"
#include "app/main_frame.h"
#include "app/view/koptra_view.h"
#include "app/view/view_support.h"

#include <QPainter>

using view_support::FromWide;
using view_support::MainFrame;
using view_support::Settings;
using view_support::ToQColor;

// S is half the marker square's side, so the square spans 2S+1 pixels: 7 when S is 3. It is at
// least 1, or 3 without settings.
int CKoptraView::SymbolSize() const
{
    const AppSettings* s = Settings();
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
    // The shown area is filled black because only the part covered by the image is copied. For
    // example, a shown width of 800 over a 500-pixel-wide image leaves 300 black columns.
    painter.fillRect(shown, Qt::black);
    const ScrollPosition scroll = Scroll();
    const int w = std::min(layout_.shownWidth, doc->model.width);
    const int h = std::min(layout_.shownHeight, doc->model.height);
    if (!displayFlipped_) {
        painter.drawImage(QPoint(shown.left(), shown.top()), display_, QRect(scroll.h, scroll.v, w, h));
    } else {
        // Bottom-up rows: the shown rows, last first, mirrored into place.
        painter.save();
        painter.translate(shown.left(), shown.top() + h);
        painter.scale(1, -1);
        // For example, with 1000 rows, scroll.v 100 and h 300, the source rows are 600 to 899. The
        // flip puts row 899, which is image row 100, at the top.
        painter.drawImage(QPoint(0, 0), display_, QRect(scroll.h, display_.height() - scroll.v - h, w, h));
        painter.restore();
    }

    painter.save();
    painter.setClipRect(shown);
    // The clip and translation let markers be drawn in image pixels, offset by the scroll. The
    // crop band is drawn afterwards in client coordinates.
    painter.translate(shown.left() - scroll.h, shown.top() - scroll.v);
    DrawMarkerOverlay(painter);
    painter.restore();
    DrawCropBand(painter);
}

void CKoptraView::DrawMarkerOverlay(QPainter& painter) const
{
    if (data.mode != SetAxes) return;
    const AppSettings* s = Settings();
    // Red is used when there are no settings. At most four markers are drawn, each with its label
    // under its square.
    const QColor color = ToQColor(s ? s->Markcolor : MakeColorref(255, 0, 0));
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    const int S = SymbolSize();
    auto square = [&](int x, int y) {
        const QPoint corners[] = {{x - S, y - S}, {x + S, y - S}, {x + S, y + S}, {x - S, y + S}, {x - S, y - S}};
        painter.drawPolyline(corners, 5);
    };
    const AxisMarkers& m = data.markers;
    for (int i = 0; i < std::min(m.axisCount, 4); ++i) {
        square(m.pixX[i], m.pixY[i]);
        const QString label = FromWide(MarkerLabel(m, i));
        const QFontMetrics metrics = painter.fontMetrics();
        painter.drawText(QPoint(m.pixX[i] - S + 4, m.pixY[i] + S + metrics.ascent()), label);
    }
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
    // XOR with white inverts the pixels under the band, so the image stays readable through it.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(band, Qt::white);
    painter.restore();
}

void CKoptraView::DrawCropRectangle(PixelPoint a, PixelPoint b)
{
    // Drawing the corners that are on screen again hides the band, and any other pair replaces it.
    // Callers therefore pair calls the way XOR drawing would.
    if (cropBand_ && a == cropA_ && b == cropB_) {
        cropBand_ = false;
    } else {
        cropBand_ = true;
        cropA_ = a;
        cropB_ = b;
    }
    update();
}
