/*
 * Renders the magnifier picture off-screen and shows it in a docked pane. RenderZoomPicture draws
 * the background, the enlarged image window, the set's points and lines, the trace and its
 * anchors, the scan window and the crosshair, in that order, so later layers lie on top. CZoomView
 * owns the picture and its geometry. RecreateBitmap sizes the picture on a resize or a colour
 * change, ClearZoom resets it to background plus crosshair, RenderZoom draws into it, and cleared_
 * keeps repeated clears from filling it again.
 */
#include "ui/shell/zoom_view.h"

#include "appcore/commands/command_ids.h"
#include "ui/shell/dialog_color.h"
#include "ui/shell/koptra_app.h"
#include "ui/shell/main_frame.h"
#include "ui/shell/zoom_points.h"
#include "ui/view/mark_layer.h"

#include <QContextMenuEvent>
#include <QDockWidget>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace {

QColor ToColor(Colorref c) { return QColor(ColorrefRed(c), ColorrefGreen(c), ColorrefBlue(c)); }

// Picture coordinates of far-away points are held where the painter still draws lines exactly.
int Held(int64_t v) { return int(std::clamp<int64_t>(v, -(1 << 24), 1 << 24)); }

// A mark is the ring the 2-pixel pen strokes around the outline of its magnified pixel: from one
// pixel left of and above the block to its right and bottom edges, its left outer corners open;
// at level 1 the outline is empty and nothing shows.
MarkRing ZoomMarkRing(int level)
{
    if (level < 2) return {};
    return {-1, int64_t{level} + 1, 2, true};
}

void DrawCrosshair(QImage& picture, const ZoomGeometry& g, QColor colour)
{
    QPainter painter(&picture);
    painter.setPen(QPen(colour, 1));
    // Both lines cross the whole picture; RenderZoomPicture draws them last, so they lie over
    // every overlay.
    painter.drawLine(g.crossX, 0, g.crossX, picture.height() - 1);
    painter.drawLine(0, g.crossY, picture.width() - 1, g.crossY);
}

}  // namespace

CZoomView::CZoomView(QWidget* parent) : QWidget(parent)
{
    const AppSettings& s = CKoptraApp::Instance()->settings;
    width = s.ZoomW;
    height = s.ZoomH;
    zoomLevel = s.ZoomLevel;
    setMouseTracking(true);
    // A new dialog colour rebuilds the picture, because its background and its cleared state both
    // use that colour.
    connect(&DialogColorSource::Instance(), &DialogColorSource::Changed, this, &CZoomView::RecreateBitmap);
}

void CZoomView::RecreateBitmap()
{
    geometry_ = ComputeZoomGeometry(QWidget::width(), QWidget::height(), zoomLevel);
    // A picture that cannot be made leaves the pane empty.
    picture_ = QImage(geometry_.bitmapWidth, geometry_.bitmapHeight, QImage::Format_RGB32);
    // This is forced to false because ClearZoom returns early on a picture it takes as cleared,
    // and the new picture must still be filled.
    cleared_ = false;
    ClearZoom();
    update();
}

void CZoomView::ClearZoom()
{
    // Skipping a picture that is already cleared saves a fill and a repaint on every mouse move
    // over the pane.
    if (cleared_ || picture_.isNull()) return;
    picture_.fill(DialogColorSource::Instance().ToQColor());
    DrawCrosshair(picture_, geometry_, ToColor(CKoptraApp::Instance()->settings.Markcolor));
    cleared_ = true;
    update();
}

namespace {

// Every image pixel of the window becomes an L x L block; only the window is read and
// converted, never the whole image.
void BlitSource(QImage& picture, int level, const BitmapDisplay& image, const ZoomClip& clip)
{
    const QImage window = image.Copy(QRect(clip.srcLeft, clip.srcTop, clip.srcRight - clip.srcLeft, clip.srcBottom - clip.srcTop));
    if (window.isNull()) return;
    for (int sy = 0; sy < window.height(); ++sy) {
        const auto* source = reinterpret_cast<const QRgb*>(window.constScanLine(sy));
        const int top = clip.dstTop + sy * level;
        // Rows past the picture's bottom are skipped, so a block cut by that edge is drawn only in
        // part.
        for (int row = top; row < top + level && row < picture.height(); ++row) {
            auto* target = reinterpret_cast<QRgb*>(picture.scanLine(row));
            for (int sx = 0; sx < window.width(); ++sx) {
                const int left = clip.dstLeft + sx * level;
                // Each source pixel fills `level` columns starting at `left`. At level 5 with
                // dstLeft 1, source column 2 fills columns 11 to 15, cut off at the picture's
                // width.
                std::fill(target + left, target + std::min(left + level, picture.width()), source[sx]);
            }
        }
    }
}

}  // namespace

void RenderZoomPicture(QImage& picture, const ZoomGeometry& g, int scanWindow, const BitmapDisplay& image, int x,
                       int y, const ZoomOverlay& overlay, const ZoomColors& colors, MarkLayer& marks)
{
    if (picture.isNull()) return;
    const QColor mark = colors.mark, selected = colors.selected;
    const int level = g.level;
    picture.fill(colors.background);

    const ZoomClip clip = SourceClip(g, x, y, image.Width(), image.Height());
    if (!clip.Empty()) BlitSource(picture, level, image, clip);

    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    // s1 is the offset of a block's last pixel and half the offset of its centre: at level 11 a
    // block spans 0..10 and its centre is at 5.
    const int s1 = level - 1;
    const int half = level / 2;
    // Turns an image pixel into the top-left corner of its block, and Held keeps the coordinates
    // of far-away points drawable. For example, windowLeft 100, px 103 and level 5 give x 15.
    auto at = [&](int64_t px, int64_t py) {
        return QPoint(Held((px - clip.windowLeft) * level), Held((py - clip.windowTop) * level));
    };
    auto centre = [&](int64_t px, int64_t py) { return at(px, py) + QPoint(half, half); };
    // Marks are only drawn for pixels inside the window, so their corners fit the picture.
    auto corner = [&](int64_t px, int64_t py) {
        return PixelPoint{int((px - clip.windowLeft) * level), int((py - clip.windowTop) * level)};
    };
    const PixelBox area{0, 0, picture.width() - 1, picture.height() - 1};
    const QPen markLine(mark, 1), markSquare(mark, 2), selectedSquare(selected, 2);
    // The pen of the last square drawn: the traced positions' diagonals take it.
    QPen pen = markSquare;

    if (overlay.dataSets) {
        const DataSets& sets = *overlay.dataSets;
        const std::vector<DataPoint>& points = sets.Current().points;
        const std::vector<uint8_t>& flags = sets.SelectionFlags();  // one per point
        painter.setPen(markLine);
        marks.Begin(area, ZoomMarkRing(level), 2);
        bool lastSelected = false, any = false;
        // Used when the caller keeps no finder, so its index is built for this one picture.
        ZoomPointFinder once;
        ZoomPointFinder& finder = overlay.pointIndex ? *overlay.pointIndex : once;
        // Each point inside the window is visited once and in list order; the connecting lines and
        // the pen of the last square depend on that order.
        for (const size_t i : finder.Inside(sets, clip, g)) {
            const DataPoint& p = points[i];
            if (overlay.connect) {
                if (i + 1 < points.size()) painter.drawLine(centre(p.px, p.py), centre(points[i + 1].px, points[i + 1].py));
                // The line from the previous point is drawn only when that point lies outside the
                // window: a previous point inside it already drew this line in its own pass, so no
                // segment is drawn twice.
                if (i > 0 && !clip.Inside(points[i - 1].px, points[i - 1].py, g))
                    painter.drawLine(centre(points[i - 1].px, points[i - 1].py), centre(p.px, p.py));
            }
            // A point with no entry in the flags vector counts as unselected.
            lastSelected = i < flags.size() && flags[i];
            any = true;
            marks.Add(lastSelected ? 1 : 0, corner(p.px, p.py));
        }
        // The marks over every line, selected ones over the others, as the window draws them.
        marks.Draw(painter, {mark, selected});
        if (any) pen = lastSelected ? selectedSquare : markSquare;
    }

    if (overlay.traceMode) {
        if (overlay.tracePath && !overlay.tracePath->empty()) {
            const TracePath& path = *overlay.tracePath;
            if (overlay.connect) pen = markLine;
            for (size_t i = 0; i < path.size(); ++i) {
                const PixelPoint& p = path[i];
                // Only positions inside the window get diagonals and an outgoing line, so a
                // segment that starts at an outside position is not drawn.
                if (!clip.Inside(p.x, p.y, g)) continue;
                if (overlay.connect && i + 1 < path.size()) {
                    painter.setPen(markLine);
                    painter.drawLine(centre(p.x, p.y), centre(path[i + 1].x, path[i + 1].y));
                }
                // The diagonals take the pen in use: the line pen, or the last square's.
                painter.setPen(pen);
                const QPoint d = at(p.x, p.y);
                // The two diagonals cross the block from corner to corner: at level 5 they run
                // from d to d+(4,4) and from d+(4,0) to d+(0,4).
                painter.drawLine(d, d + QPoint(s1, s1));
                painter.drawLine(d + QPoint(s1, 0), d + QPoint(0, s1));
            }
        }
        if (overlay.anchors) {
            marks.Begin(area, ZoomMarkRing(level), 2);
            for (const TracePoint& a : *overlay.anchors)
                if (clip.Inside(a.px, a.py, g)) marks.Add(a.selected ? 1 : 0, corner(a.px, a.py));
            marks.Draw(painter, {mark, selected});
        }
    }

    if (scanWindow > 0) {
        // The square reaches level × scanWindow pixels each way from the crosshair: level 11 and
        // scanWindow 3 give 33, which makes a 66-pixel square.
        const int64_t side = int64_t(level) * scanWindow;
        painter.setPen(selectedSquare);
        painter.drawRect(QRect(QPoint(Held(g.crossX - side), Held(g.crossY - side)),
                               QPoint(Held(g.crossX + side), Held(g.crossY + side))));
    }
    // The painter is ended before DrawCrosshair opens its own painter on the same image, because
    // an image takes only one active painter at a time.
    painter.end();
    DrawCrosshair(picture, g, mark);
}

void CZoomView::RenderZoom(int scanWindow, const BitmapDisplay& image, int x, int y, const ZoomOverlay& overlay)
{
    if (picture_.isNull()) return;
    const AppSettings& s = CKoptraApp::Instance()->settings;
    RenderZoomPicture(picture_, geometry_, scanWindow, image, x, y, overlay,
                      {DialogColorSource::Instance().ToQColor(), ToColor(s.Markcolor), ToColor(s.Selectedcolor)}, marks_);
    // The picture now holds a rendering, so the next ClearZoom fills it again.
    cleared_ = false;
    ++renders_;
    update();
}

void CZoomView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), DialogColorSource::Instance().ToQColor());
    if (picture_.isNull()) return;
    const ZoomGeometry& g = geometry_;
    // The sunken black frame around the picture.
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    // The outer rectangle is drawn in the palette's Mid colour and the inner one in black, one
    // pixel inside it; a width of frameWidth − 1 makes drawRect cover exactly frameWidth pixels.
    painter.drawRect(g.frameLeft, g.frameTop, g.frameWidth - 1, g.frameHeight - 1);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(g.frameLeft + 1, g.frameTop + 1, g.frameWidth - 3, g.frameHeight - 3);
    painter.drawImage(QPoint(g.PictureLeft(), g.PictureTop()), picture_);
}

void CZoomView::resizeEvent(QResizeEvent* event)
{
    width = event->size().width();
    height = event->size().height();
    RecreateBitmap();
    QWidget::resizeEvent(event);
}

void CZoomView::mouseMoveEvent(QMouseEvent* event)
{
    // A move over the pane itself returns the picture to its cleared state and empties the main
    // frame's message text.
    ClearZoom();
    if (CKoptraApp* app = CKoptraApp::Instance())
        if (CMainFrame* frame = app->MainFrame()) frame->SetMessageText(QString());
    QWidget::mouseMoveEvent(event);
}

void CZoomView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) RecreateBitmap();
    QWidget::changeEvent(event);
}

QStringList CZoomView::MenuEntries() const
{
    // An empty string stands for the separator. Each entry's index selects its id in
    // contextMenuEvent's kIds, so both lists must keep the same order.
    QStringList entries{QStringLiteral("&Small\tAlt+1"), QStringLiteral("&Medium\tAlt+2"), QStringLiteral("&Large\tAlt+3"),
                        QString(), QStringLiteral("&Hide")};
    auto* dock = qobject_cast<QDockWidget*>(parentWidget());
    // Float is offered only while the pane sits in a dock that is not floating yet; as the last
    // entry, its index still matches kFloatCommand.
    if (dock && !dock->isFloating()) entries << QStringLiteral("&Float");
    return entries;
}

void CZoomView::contextMenuEvent(QContextMenuEvent* event)
{
    static constexpr int kIds[] = {ID_ZOOM_SMALL, ID_ZOOM_MEDIUM, ID_ZOOM_LARGE, 0, kHideCommand, kFloatCommand};
    QMenu menu(this);
    const QStringList entries = MenuEntries();
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].isEmpty()) {
            menu.addSeparator();
            continue;
        }
        const int id = kIds[i];
        menu.addAction(entries[i], this, [this, id] { RunMenuCommand(id); });
    }
    menu.exec(event->globalPos());
}

void CZoomView::RunMenuCommand(int id)
{
    auto* dock = qobject_cast<QDockWidget*>(parentWidget());
    if (id == kHideCommand) {
        if (dock) dock->hide();
    } else if (id == kFloatCommand) {
        if (dock) dock->setFloating(true);
    } else if (CKoptraApp* app = CKoptraApp::Instance()) {
        if (CMainFrame* frame = app->MainFrame()) frame->ExecuteCommand(id);
    }
}
