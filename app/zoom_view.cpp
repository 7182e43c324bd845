/*
 * Keeps the magnifier's picture. The constructor takes size and level from the settings. A resize
 * stores the pane's new size and rebuilds the picture, and a change of the dialog colour rebuilds
 * it too. Each rebuild ends in ClearZoom, which paints the crosshair and schedules a repaint, and
 * paintEvent centres the picture on a dialog-coloured background.
 */
#include "app/zoom_view.h"

#include "app/dialog_color.h"
#include "app/koptra_app.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace {

// Magnified cells across a side: odd, so one cell sits in the centre; at least 1.
int CellsAcross(int side, int level)
{
    // Eight pixels of the side are set aside before whole cells are counted: side 100 at level 5
    // gives 92 / 5 = 18 cells, which the next line makes odd as 17.
    int cells = std::max(side - 8, 0) / std::max(level, 1);
    if (cells % 2 == 0 && cells >= 1) --cells;
    return std::max(cells, 1);
}

}  // namespace

CZoomView::CZoomView(QWidget* parent) : QWidget(parent)
{
    const AppSettings& s = CKoptraApp::Instance()->settings;
    width = s.ZoomW;
    height = s.ZoomH;
    zoomLevel = s.ZoomLevel;
    setMouseTracking(true);
    connect(&DialogColorSource::Instance(), &DialogColorSource::Changed, this, &CZoomView::RecreateBitmap);
}

void CZoomView::RecreateBitmap()
{
    const int level = std::max(zoomLevel, 1);
    picture_ = QImage(level * CellsAcross(width, level), level * CellsAcross(height, level), QImage::Format_RGB32);
    // Reset so that ClearZoom does not skip the new picture, which has not been filled yet.
    cleared_ = false;
    ClearZoom();
}

void CZoomView::ClearZoom()
{
    if (cleared_ || picture_.isNull()) return;
    picture_.fill(DialogColorSource::Instance().ToQColor());
    const Colorref mark = CKoptraApp::Instance()->settings.Markcolor;
    QPainter painter(&picture_);
    painter.setPen(QColor(ColorrefRed(mark), ColorrefGreen(mark), ColorrefBlue(mark)));
    const int cx = picture_.width() / 2;
    const int cy = picture_.height() / 2;
    painter.drawLine(0, cy, picture_.width() - 1, cy);
    painter.drawLine(cx, 0, cx, picture_.height() - 1);
    painter.end();
    cleared_ = true;
    update();
}

void CZoomView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), DialogColorSource::Instance().ToQColor());
    if (picture_.isNull()) return;
    const QPoint origin((QWidget::width() - picture_.width()) / 2, (QWidget::height() - picture_.height()) / 2);
    painter.drawImage(origin, picture_);
}

void CZoomView::resizeEvent(QResizeEvent* event)
{
    width = event->size().width();
    height = event->size().height();
    RecreateBitmap();
    QWidget::resizeEvent(event);
}
