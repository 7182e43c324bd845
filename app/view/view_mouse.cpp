// The window's mouse work by mode: cropping, axis markers, picking and selecting points, the
// background colour click, lost captures and auto-scroll while dragging.

#include "app/axes/marker_editing.h"
#include "app/core/message_box.h"
#include "app/dialogs/marker_dialogs.h"
#include "app/document/koptra_doc.h"
#include "app/framework/ui_services.h"
#include "app/main_frame.h"
#include "app/never_show_dialog.h"
#include "app/panes/user_controls.h"
#include "app/view/koptra_view.h"
#include "app/view/view_support.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

using view_support::Settings;

// Stopping before starting leaves one running timer whatever its earlier state. OnTimer does
// nothing unless leftDrag_ is set, so the timer only matters while a drag is held.
void CKoptraView::StartScrollTimer()
{
    StopScrollTimer();
    scrollTimer_->start();
}

void CKoptraView::StopScrollTimer() { scrollTimer_->stop(); }

bool CKoptraView::ScrollTimerRunning() const { return scrollTimer_->isActive(); }

// Every path that ends a drag comes through here: each release branch and a lost capture. That way
// the auto-scroll timer never keeps running after leftDrag_ is cleared.
void CKoptraView::EndDrag()
{
    leftDrag_ = false;
    StopScrollTimer();
}

void CKoptraView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Only left presses count. A press during a drag is ignored so it cannot overwrite dragStart_.
    // Modes other than cropping and axis setting do nothing on press.
    if (event->button() != Qt::LeftButton || leftDrag_) return;
    const QPoint q = event->position().toPoint();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (data.mode) {
    case CropImage: LeftDownCrop(q); break;
    // With axes already set, a click offers to clear them instead of placing a marker.
    case SetAxes:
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
    // ClientToImage converts p in place. A press outside the shown image beeps and starts no drag.
    if (!ClientToImage(p)) {
        QApplication::beep();
        SetStatusText(QStringLiteral("Outside image"));
        return;
    }
    leftDrag_ = true;
    StartScrollTimer();
    // With both corners equal the band rectangle is empty, so nothing shows until the mouse moves.
    // DrawCropRectangle still records these corners as the band on screen.
    dragStart_ = dragEnd_ = p;
    DrawCropRectangle(dragStart_, dragEnd_);
    ShowCursorCoordinates(&q);
    SetStatusText(QStringLiteral("Cropping..."));
}

void CKoptraView::ClearAxesByClick()
{
    const int answer = ShowNeverShowDialog(QStringLiteral("Are you sure you want to clear the current axes?"),
                                           QStringLiteral("Clear axes:"), MB_OKCANCEL, IDOK, QStringLiteral("clearaxes"), this);
    // Any answer other than IDOK, including a cancel, leaves the axes untouched.
    if (answer != IDOK) {
        SetStatusText(QStringLiteral("Axes not cleared"));
        return;
    }
    // The snapshot is taken before axisSet is cleared, so undo brings back the accepted axes.
    PushUndoSnapshot(L"clear axes");
    data.axisSet = 0;
    SetMode(SetAxes);
    update();
    SetStatusText(QStringLiteral("Axes cleared"));
}

void CKoptraView::LeftDownSetAxes(const QPoint& q, bool ctrl)
{
    PixelPoint p{q.x(), q.y()};
    if (!ClientToImage(p)) return;
    // Ctrl with at least one marker placed passes p to AlignToMarker before hit testing and
    // placing.
    if (data.markers.axisCount > 0 && ctrl) AlignToMarker(p);
    dragStart_ = p;
    // The hit test uses SymbolSize as its radius. A press on an existing marker edits it.
    // Otherwise, once all markers are set, the press goes to acceptance. Only in the remaining
    // case does a drag start, and the pending marker is drawn at dragStart_.
    const int hit = HitMarker(data.markers, p.x, p.y, SymbolSize());
    if (hit >= 0) {
        ModifyMarker(hit);
        return;
    }
    if (AllMarkersSet(data.markers)) {
        AcceptAxes();
        return;
    }
    SetStatusText(QStringLiteral("Setting marker"));
    leftDrag_ = true;
    StartScrollTimer();
    update();
}

void CKoptraView::ModifyMarker(int index)
{
    AxisMarkers& m = data.markers;
    // The rules decide whether the dialog offers delete and which of X and Y it lets the user
    // change. The marker's pixel position is never changed here.
    const MarkerEditRules rules = ModifyRules(m, index);
    CModifyMarkerDlg dialog(rules.deleteAllowed, rules.xEditable, rules.yEditable, m.valX[index], m.valY[index], this);
    const int result = Ui().ExecDialog(dialog);
    if (result == IDOK) {
        // The snapshot comes before valX and valY are overwritten, so undo restores the old graph
        // values.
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
            // The first call repeats the corners on screen, which DrawCropRectangle treats as
            // hiding the band. The second call shows the band with the new end corner.
            DrawCropRectangle(dragStart_, dragEnd_);
            dragEnd_ = ToImage(q);
            DrawCropRectangle(dragStart_, dragEnd_);
        } else if (data.mode == SetAxes) {
            PixelPoint p = ToImage(q);
            if (data.markers.axisCount > 0 && ctrl) AlignToMarker(p);
            // The window repaints only when the possibly aligned position lands on a different
            // pixel.
            if (!(p == dragStart_)) {
                dragStart_ = p;
                update();
            }
        }
        ShowCursorCoordinates(&q);
        return;
    }
    // Outside a drag, coordinates are shown only over the shown image and only once axes are set.
    // A null pointer clears the read-out.
    const QRect shown(layout_.imageOrigin.x, layout_.imageOrigin.y, layout_.shownWidth, layout_.shownHeight);
    if (shown.contains(q))
        ShowCursorCoordinates(data.axisSet ? &q : nullptr);
    else
        ShowCursorCoordinates(nullptr);
}

void CKoptraView::leaveEvent(QEvent* event)
{
    // During a drag the read-out is kept, because the cursor may leave while auto-scroll runs.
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
        // The band is hidden directly rather than by a repeat draw. The document is then cropped
        // between the press and release pixels. Both bars go back to 0 so the new image is shown
        // from its origin.
        dragEnd_ = ToImage(q);
        cropBand_ = false;
        update();
        if (CKoptraDoc* doc = GetDocument()) doc->Crop(dragStart_, dragEnd_);
        hbar_->setValue(0);
        vbar_->setValue(0);
    } else if (data.mode == SetAxes) {
        LeftUpSetAxes(q, event->modifiers() & Qt::ControlModifier);
    } else {
        EndDrag();
    }
}

void CKoptraView::LeftUpSetAxes(const QPoint& q, bool ctrl)
{
    AxisMarkers& m = data.markers;
    // The release position gets the same Ctrl alignment as the moves. The drag then ends before
    // the modal dialog, so the timer cannot scroll underneath it.
    PixelPoint p = ToImage(q);
    if (m.axisCount > 0 && ctrl) AlignToMarker(p);
    if (!(p == dragStart_)) {
        dragStart_ = p;
        update();
    }
    EndDrag();
    SetStatusText(QStringLiteral("Enter new coordinates..."));
    CEnterCoordsDlg dialog(m.axisCount, &m.useSepAxes, this);
    // When axes are shared and a marker exists, the dialog starts from the first marker's values.
    // The dialog gets a pointer to useSepAxes and may change it.
    if (!m.useSepAxes && m.axisCount > 0) {
        dialog.X = m.valX[0];
        dialog.Y = m.valY[0];
        dialog.Prepare();
    }
    if (Ui().ExecDialog(dialog) != IDOK) {
        // leftDrag_ is already false, so this repaint removes the pending square and no marker is
        // added.
        update();
        SetStatusText(QStringLiteral("Marker canceled..."));
        return;
    }
    SetStatusText(QStringLiteral("Marker added..."));
    PushUndoSnapshot(L"add marker");
    AddMarker(m, dragStart_.x, dragStart_.y, dialog.X, dialog.Y);
    update();
    SetMode(SetAxes);
    // Adding the last needed marker moves straight on to acceptance.
    if (AllMarkersSet(m)) AcceptAxes();
}

void CKoptraView::OnCaptureChanged()
{
    // Losing the mouse mid-drag cancels the drag without cropping or adding a marker, and hides
    // any crop band.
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
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && leftDrag_) OnCaptureChanged();
    CView::changeEvent(event);
}

void CKoptraView::OnTimer()
{
    if (!leftDrag_) return;
    const QPoint c = cursorPosition ? cursorPosition() : mapFromGlobal(QCursor::pos());
    const int left = layout_.imageOrigin.x, top = layout_.imageOrigin.y;
    // -1 means left of or above the shown area, and 1 means at or past its right or bottom edge.
    // For example, a position of 10, a step of 25 and a direction of -1 gives max(-15, 0) = 0. A
    // bar already at 0 or at its range is left alone.
    const int dirX = c.x() < left ? -1 : (c.x() >= left + layout_.shownWidth ? 1 : 0);
    const int dirY = c.y() < top ? -1 : (c.y() >= top + layout_.shownHeight ? 1 : 0);
    const AppSettings* s = Settings();
    const int step = s ? std::max(s->Scroll, 1) : 25;
    bool moved = false;
    auto scroll = [&](QScrollBar* bar, int dir, int range) {
        const int position = bar->value();
        if (dir < 0 && position >= 1) bar->setValue(std::max(position - step, 0));
        if (dir > 0 && position < range) bar->setValue(std::min(position + step, range));
        moved = moved || bar->value() != position;
    };
    scroll(vbar_, dirY, layout_.scrollRangeV);
    scroll(hbar_, dirX, layout_.scrollRangeH);
    if (moved) update();
}
