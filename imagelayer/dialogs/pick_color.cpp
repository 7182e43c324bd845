/*
 * Implements the quick-colour popup. OnInitDialog paints the 42 swatches into an off-screen image
 * once, places the window beside its anchor and takes the mouse capture. OnPaint copies that image
 * and outlines the hovered cell. Mouse moves update hovered_ and ask for a repaint only when the
 * cell changes. A left click ends the dialog with 1 and the clicked colour, or with 2 outside the
 * grid, and a capture-changed message also ends it with 2.
 */
#include "imagelayer/dialogs/pick_color.h"

#include "imagelayer/dialogs/dialog_host.h"

#include <QCursor>
#include <QPainter>

KAL_CPickColor::KAL_CPickColor(int templateId) : Dialog(templateId)
{
    AddMessageHandler(WM_LBUTTONDOWN, &KAL_CPickColor::OnLButtonDown);
    AddMessageHandler(WM_MOUSEMOVE, &KAL_CPickColor::OnMouseMove);
    AddMessageHandler(WM_CAPTURECHANGED, &KAL_CPickColor::OnCaptureChanged);
}

bool KAL_CPickColor::OnInitDialog()
{
    hovered_ = {};
    DialogHost* host = HostOf(hwnd);
    // The button colour fills the gaps between swatches. Light grey is used when no host exists.
    const QColor face = host ? host->palette().color(QPalette::Button) : QColor(240, 240, 240);
    grid_ = QImage(kQuickGridWidth, kQuickGridHeight, QImage::Format_RGB32);
    if (!grid_.isNull()) {
        grid_.fill(face);
        QPainter painter(&grid_);
        for (int r = 0; r < kQuickRows; ++r)
            for (int c = 0; c < kQuickColumns; ++c) {
                const QuickSwatch s = QuickSwatchOf(c, r);
                const uint32_t color = QuickColors[r * kQuickColumns + c];
                // QRect(QPoint, QPoint) includes both corners, so subtracting 1 converts the
                // swatch's exclusive right and bottom edges. For cell (0,0) the swatch is 1..19 by
                // 1..14, which gives a black fill over 1..18 by 1..13 and colour over 2..17 by
                // 2..12.
                painter.fillRect(QRect(QPoint(s.left, s.top), QPoint(s.right - 1, s.bottom - 1)), Qt::black);
                // The colour is stored as 0x00BBGGRR, so red is the low byte.
                painter.fillRect(QRect(QPoint(s.left + 1, s.top + 1), QPoint(s.right - 2, s.bottom - 2)),
                                 QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
            }
    }
    if (host) {
        if (anchor) {
            // The client area itself goes beside the anchor, whatever frame the platform adds.
            host->setFixedSize(kQuickGridWidth, kQuickGridHeight);
            host->setGeometry(QRect(anchor->mapToGlobal(QPoint(anchor->width() + 1, 0)),
                                    QSize(kQuickGridWidth, kQuickGridHeight)));
        }
        // The capture lets mouse moves reach OnMouseMove even when the pointer is outside the
        // popup.
        host->SetCapture();
    }
    return true;
}

QuickCell KAL_CPickColor::CellUnderPointer() const
{
    DialogHost* host = HostOf(hwnd);
    if (!host) return {};
    // `pointer` overrides the cursor position when it is set. Any point outside the grid maps to
    // the invalid cell (-1,-1).
    const QPoint p = host->mapFromGlobal(pointer ? pointer() : QCursor::pos());
    return QuickCellAt(p.x(), p.y());
}

void KAL_CPickColor::OnPaint()
{
    DialogHost* host = HostOf(hwnd);
    QPainter* painter = host ? host->Painter() : nullptr;
    if (!painter) return;
    painter->drawImage(0, 0, grid_);
    hovered_ = CellUnderPointer();
    if (hovered_.Valid()) {
        painter->setPen(QPen(Qt::black, 1));
        painter->setBrush(Qt::NoBrush);
        // With a 1-pixel pen, the width and height minus 1 cover the cell exactly, on the ring
        // around its swatch. Cell (1,2), for example, is outlined over 20..39 by 30..44.
        painter->drawRect(hovered_.column * kQuickCellWidth, hovered_.row * kQuickCellHeight, kQuickCellWidth - 1,
                          kQuickCellHeight - 1);
    }
}

INT_PTR KAL_CPickColor::OnMouseMove(WPARAM, LPARAM)
{
    const QuickCell cell = CellUnderPointer();
    // Every point outside the grid compares equal as (-1,-1), so moving around outside never
    // triggers a repaint.
    if (cell == hovered_) return 0;
    hovered_ = cell;
    // The grid stays as drawn; the repaint only moves the outline.
    if (DialogHost* host = HostOf(hwnd)) host->update();
    return 0;
}

INT_PTR KAL_CPickColor::OnLButtonDown(WPARAM, LPARAM)
{
    if (!hwnd) return 0;
    // The cell under the pointer now: the last one hovered may be stale when no move came
    // between a repaint and the click.
    hovered_ = CellUnderPointer();
    if (hovered_.Valid()) {
        // Colours are stored row by row, three to a row.
        const uint32_t color = QuickColors[hovered_.row * kQuickColumns + hovered_.column];
        red = int(color & 0xFF);
        green = int((color >> 8) & 0xFF);
        blue = int((color >> 16) & 0xFF);
        hwnd->EndDialog(1);
    } else {
        // Every pixel inside the grid belongs to some cell, so this branch is only reached for a
        // click outside the grid.
        hwnd->EndDialog(2);
    }
    return 0;
}

INT_PTR KAL_CPickColor::OnCaptureChanged(WPARAM, LPARAM)
{
    if (hwnd) hwnd->EndDialog(2);
    return 0;
}
