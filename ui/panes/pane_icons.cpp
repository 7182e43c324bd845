/*
 * Paints the data-set pane's button images with QPainter instead of loading them. Each image is
 * drawn on a 16 by 16 unit grid, and Render scales that grid to the pixel size asked for, so one
 * drawing serves both pixmaps that PaneButtonIcon puts in the icon. Draw picks the picture by
 * index from shared helpers: lined sheets, a red cross, and two stacked sheets. An index outside 0
 * to 8 leaves the pixmap transparent.
 */
#include "ui/panes/pane_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

const QColor kInk(40, 40, 40);
const QColor kPaper(250, 250, 250);
const QColor kMark(30, 90, 200);
const QColor kRed(200, 30, 30);
const QColor kGreen(20, 140, 40);

// A sheet with text lines; `marked` highlights the middle line.
void Sheet(QPainter& p, QRectF r, bool marked)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRect(r);
    for (int i = 0; i < 3; ++i) {
        const qreal y = r.top() + 3 + i * 3;
        // Rules sit 3 units apart, starting 3 below the top, and any within 2 units of the bottom
        // is dropped. A sheet 10 high at y 1.5 shows rules at 4.5 and 7.5 but drops 10.5, while a
        // sheet 13 high keeps all three.
        if (y > r.bottom() - 2) break;
        if (marked && i == 1) p.fillRect(QRectF(r.left() + 1.5, y - 1, r.width() - 2.5, 2.5), kMark);
        else p.drawLine(QPointF(r.left() + 2.5, y), QPointF(r.right() - 2, y));
    }
}

void Cross(QPainter& p, QRectF r, qreal width)
{
    p.setPen(QPen(kRed, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

// Two sets as stacked sheets.
void Sets(QPainter& p)
{
    Sheet(p, QRectF(1.5, 1.5, 9, 10), false);
    Sheet(p, QRectF(4.5, 4.5, 9, 10), false);
}

void Draw(QPainter& p, int index)
{
    switch (index) {
    case 0:  // delete selected
        Sheet(p, QRectF(1.5, 1.5, 11, 13), true);
        Cross(p, QRectF(9, 9, 5.5, 5.5), 1.8);
        break;
    case 1:  // delete all
        Sheet(p, QRectF(1.5, 1.5, 11, 13), false);
        Cross(p, QRectF(4, 4, 10, 10), 2.2);
        break;
    case 2: {  // sort on increasing X
        p.setPen(Qt::NoPen);
        p.setBrush(kMark);
        // The bars step 3.5 units right, and each top rises 3 as its height grows by 3, so every
        // bar ends at 15, just above the baseline drawn at 15.5.
        for (int i = 0; i < 4; ++i) p.drawRect(QRectF(1 + i * 3.5, 12 - i * 3, 2.5, 3 + i * 3));
        p.setPen(QPen(kInk, 1.2));
        p.drawLine(QPointF(1, 15.5), QPointF(15, 15.5));
        break;
    }
    case 3:  // copy selected
        Sheet(p, QRectF(1.5, 1.5, 9, 10), true);
        Sheet(p, QRectF(5.5, 5.5, 9, 10), true);
        break;
    case 4:  // copy set
        Sheet(p, QRectF(1.5, 1.5, 9, 10), false);
        Sheet(p, QRectF(5.5, 5.5, 9, 10), false);
        break;
    case 5: {  // save set as text
        p.setPen(QPen(kInk, 1));
        p.setBrush(kMark);
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(kPaper);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.drawRect(QRectF(3.5, 9.5, 9, 5));
        break;
    }
    case 6: {  // rename set
        Sheet(p, QRectF(1.5, 3.5, 10, 11), false);
        QPainterPath pencil;
        pencil.moveTo(7, 13);
        pencil.lineTo(8, 10);
        pencil.lineTo(14, 4);
        pencil.lineTo(16, 6);
        pencil.lineTo(10, 12);
        pencil.closeSubpath();
        p.setPen(QPen(kInk, 0.8));
        p.setBrush(QColor(230, 170, 40));
        p.drawPath(pencil);
        break;
    }
    case 7:  // new set
        Sets(p);
        p.setPen(QPen(kGreen, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 8), QPointF(12, 15));
        p.drawLine(QPointF(8.5, 11.5), QPointF(15.5, 11.5));
        break;
    case 8:  // delete set
        Sets(p);
        p.setPen(QPen(kRed, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8.5, 11.5), QPointF(15.5, 11.5));
        break;
    default: break;
    }
}

QPixmap Render(int index, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // At 32 pixels each unit of the 16-unit drawing becomes 2 pixels.
    p.scale(size / 16.0, size / 16.0);
    Draw(p, index);
    return pixmap;
}

}  // namespace

QIcon PaneButtonIcon(int index)
{
    QIcon icon;
    // Both sizes go into one icon, so QIcon can choose the pixmap nearest the size it is asked to
    // show.
    for (int size : {16, 32}) icon.addPixmap(Render(index, size));
    return icon;
}
