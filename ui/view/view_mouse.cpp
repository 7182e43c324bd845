// The window's mouse work by mode: cropping, axis markers, picking and selecting points, the
// background colour click, lost captures and auto-scroll while dragging.

#include "appcore/axes/marker_editing.h"
#include "appcore/commands/message_box.h"
#include "appcore/data/point_selection.h"
#include "ui/dialogs/bg_color_dlg.h"
#include "ui/dialogs/marker_dialogs.h"
#include "ui/document/koptra_doc.h"
#include "ui/framework/ui_services.h"
#include "ui/shell/main_frame.h"
#include "ui/shell/never_show_dialog.h"
#include "ui/panes/user_controls.h"
#include "ui/view/koptra_view.h"
#include "ui/view/view_support.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

using view_support::Settings;

namespace {

constexpr int kRightBandDistance = 5;  // pixels a right press may move and still be a click

// Whether b lies more than `distance` pixels from a in x or in y (64-bit differences).
bool FartherThan(PixelPoint a, PixelPoint b, int distance)
{
    // Differences are taken in 64 bits so points far apart cannot overflow int. Example a=(0,0),
    // b=(3,6), distance 5: x differs by 3, y by 6, so the result is true.
    return std::llabs(int64_t{a.x} - b.x) > distance || std::llabs(int64_t{a.y} - b.y) > distance;
}

}  // namespace

void CKoptraView::StartScrollTimer()
{
    // Stopping first makes a running timer restart its interval from zero.
    StopScrollTimer();
    scrollTimer_->start();
}

void CKoptraView::StopScrollTimer() { scrollTimer_->stop(); }

bool CKoptraView::ScrollTimerRunning() const { return scrollTimer_->isActive(); }

void CKoptraView::EndDrag()
{
    // Only the left flag and the timer are cleared; callers reset leftBand_ and cropBand_
    // themselves.
    leftDrag_ = false;
    StopScrollTimer();
}

void CKoptraView::Beep()
{
    // beeps_ counts every beep given.
    ++beeps_;
    QApplication::beep();
}

void CKoptraView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    const QPoint q = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        // The right button is handed on before any left-drag test; RightDown itself ignores it
        // during a left drag.
        RightDown(q);
        return;
    }
    // A right selection holds the drag positions: the left button waits until it ends, as the
    // right one waits for a left action.
    if (event->button() != Qt::LeftButton || rightState_ != 0) return;
    // During a left drag a further press matters only in the background pick, which sets leftDrag_
    // without a held button.
    if (leftDrag_) {
        if (data.mode == PickBackgroundColor) LeftDownPickBackground(q);
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (data.mode) {
    case CropImage: LeftDownCrop(q); break;
    case SetAxes:
        // With axes already set, a click in this mode offers to clear them instead of placing a
        // marker.
        if (data.axisSet)
            ClearAxesByClick();
        else
            LeftDownSetAxes(q, ctrl);
        break;
    case ManualPick:
    case TraceCurve:
    case ViewMode::ScanForSymbols:
        // Data modes ignore left presses until axes are set.
        if (data.axisSet) LeftDownData(q, event->modifiers());
        break;
    default: break;
    }
}

void CKoptraView::LeftDownCrop(const QPoint& q)
{
    PixelPoint p{q.x(), q.y()};
    // ClientToImage converts p in place and returns false for a point outside the image.
    if (!ClientToImage(p)) {
        Beep();
        SetStatusText(QStringLiteral("Outside image"));
        return;
    }
    leftDrag_ = true;
    StartScrollTimer();
    // mouseMoveEvent calls DrawCropRectangle with the old corners before the new ones, so this
    // first, zero-size draw pairs with the first move.
    dragStart_ = dragEnd_ = p;
    DrawCropRectangle(dragStart_, dragEnd_);
    UpdateZoomView(&q);
    ShowCursorCoordinates(&q);
    SetStatusText(QStringLiteral("Cropping..."));
}

void CKoptraView::ClearAxesByClick()
{
    // The question can be turned off under the key clearaxes.
    const int answer = ShowNeverShowDialog(QStringLiteral("Are you sure you want to clear the current axes?"),
                                           QStringLiteral("Clear axes:"), MB_OKCANCEL, IDOK, QStringLiteral("clearaxes"), this);
    if (answer != IDOK) {
        SetStatusText(QStringLiteral("Axes not cleared"));
        return;
    }
    // The snapshot comes before axisSet is cleared, so undo brings the axes back.
    PushUndoSnapshot(L"clear axes");
    data.axisSet = 0;
    SetMode(SetAxes);
    UpdateImageArea();
    SetStatusText(QStringLiteral("Axes cleared"));
}

void CKoptraView::LeftDownSetAxes(const QPoint& q, bool ctrl)
{
    PixelPoint p{q.x(), q.y()};
    if (!ClientToImage(p)) return;
    // Ctrl aligns the press to an existing marker, and only once a marker exists.
    if (data.markers.axisCount > 0 && ctrl) AlignToMarker(p);
    dragStart_ = p;
    // A press within SymbolSize of a marker edits that marker instead of placing a new one.
    const int hit = HitMarker(data.markers, p.x, p.y, SymbolSize());
    if (hit >= 0) {
        ModifyMarker(hit);
        return;
    }
    // Once every marker is placed, a press elsewhere accepts the axes.
    if (AllMarkersSet(data.markers)) {
        AcceptAxes();
        return;
    }
    SetStatusText(QStringLiteral("Setting marker"));
    // The new marker is not added here; LeftUpSetAxes asks for its values on release.
    leftDrag_ = true;
    StartScrollTimer();
    UpdateImageArea();
}

void CKoptraView::ModifyMarker(int index)
{
    AxisMarkers& m = data.markers;
    // The rules decide whether the dialog offers deletion and which of X and Y it lets the user
    // edit.
    const MarkerEditRules rules = ModifyRules(m, index);
    CModifyMarkerDlg dialog(rules.deleteAllowed, rules.xEditable, rules.yEditable, m.valX[index], m.valY[index], this);
    const int result = Ui().ExecDialog(dialog);
    if (result == IDOK) {
        // The snapshot comes before the values change, so undo restores the old ones.
        PushUndoSnapshot(L"modify marker");
        SetStatusText(QStringLiteral("Marker modified"));
        m.valX[index] = dialog.X;
        m.valY[index] = dialog.Y;
        UpdateImageArea();
    } else if (result == kDeleteMarkerResult) {
        PushUndoSnapshot(L"delete marker");
        SetStatusText(QStringLiteral("Marker deleted"));
        DeleteMarker(m, index);
        // After a deletion the mode is set again so axis setting continues with the markers left.
        SetMode(SetAxes);
        UpdateImageArea();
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
    if (rightState_ != 0) {
        // dragEnd_ follows the pointer from the press on, also before the band shows.
        dragEnd_ = ToImage(q);
        // A press becomes a band once the pointer left the 5-pixel box around it.
        if (rightState_ == 1 && !FartherThan(dragStart_, dragEnd_, kRightBandDistance)) return;
        // Once a band, always a band until release: state 2 skips the distance test.
        rightState_ = 2;
        Redraw();
        return;
    }
    // A Shift band from LeftDownData: only its end moves.
    if (leftDrag_ && leftBand_) {
        dragEnd_ = ToImage(q);
        Redraw();
        ShowCursorCoordinates(&q);
        return;
    }
    if (leftDrag_) {
        // During the background pick only the magnifier follows the pointer.
        if (data.mode == PickBackgroundColor) {
            UpdateZoomView(&q);
            return;
        }
        if (data.mode == CropImage) {
            DrawCropRectangle(dragStart_, dragEnd_);
            dragEnd_ = ToImage(q);
            DrawCropRectangle(dragStart_, dragEnd_);
        } else if (data.mode == SetAxes) {
            PixelPoint p = ToImage(q);
            // The same Ctrl alignment as on press and release, so the drawn marker sits where it
            // will be placed.
            if (data.markers.axisCount > 0 && ctrl) AlignToMarker(p);
            // Redraws only when the aligned position actually changed.
            if (!(p == dragStart_)) {
                dragStart_ = p;
                UpdateImageArea();
            }
        } else {
            // Only the placing mark moves; the magnifier follows just below, once.
            const QRect before = MarkRect(dragStart_);
            dragStart_ = ToImage(q);
            update(QRegion(before) + MarkRect(dragStart_));
        }
        UpdateZoomView(&q);
        ShowCursorCoordinates(&q);
        return;
    }
    // Without a drag the read-out shows only over the shown image, and coordinates only once axes
    // are set.
    const QRect shown = ShownArea();
    if (shown.contains(q)) {
        UpdateZoomView(&q);
        ShowCursorCoordinates(data.axisSet ? &q : nullptr);
    } else {
        ShowCursorCoordinates(nullptr);
        UpdateZoomView(nullptr);
    }
}

void CKoptraView::leaveEvent(QEvent* event)
{
    // During a left drag the read-out and magnifier stay as they are when the pointer leaves.
    if (!leftDrag_) {
        ShowCursorCoordinates(nullptr);
        UpdateZoomView(nullptr);
    }
    CView::leaveEvent(event);
}

void CKoptraView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const QPoint q = event->position().toPoint();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (event->button() == Qt::RightButton) {
        // A right release acts only when a right press in this window started a selection.
        if (rightState_ != 0) RightUp(q, ctrl);
        return;
    }
    // A left release without a drag, such as after a press outside the image, does nothing.
    if (event->button() != Qt::LeftButton || !leftDrag_) return;
    if (leftBand_) {
        // The band's end is taken from the release point, then the selection is made with Ctrl
        // keeping the old one.
        dragEnd_ = ToImage(q);
        leftBand_ = false;
        EndDrag();
        SelectInRectangle(ctrl);
        Redraw();
        return;
    }
    if (data.mode == CropImage) {
        // The drag ends before the crop so the timer cannot scroll while the image changes.
        EndDrag();
        dragEnd_ = ToImage(q);
        cropBand_ = false;
        UpdateImageArea();
        if (CKoptraDoc* doc = GetDocument()) doc->Crop(dragStart_, dragEnd_);
        // The cropped image starts at its top-left corner, so both scroll bars go back to 0.
        hbar_->setValue(0);
        vbar_->setValue(0);
    } else if (data.mode == SetAxes) {
        LeftUpSetAxes(q, ctrl);
    } else if (data.mode == ManualPick) {
        LeftUpManualPick(q);
    } else if (data.mode == TraceCurve) {
        EndDrag();
        // The release point, not the press point, is where the curve is traced from.
        dragStart_ = ToImage(q);
        LeftUpTraceCurve(dragStart_);
    } else if (data.mode == ViewMode::ScanForSymbols) {
        LeftUpScan(q);
    }
}

void CKoptraView::LeftUpSetAxes(const QPoint& q, bool ctrl)
{
    AxisMarkers& m = data.markers;
    PixelPoint p = ToImage(q);
    // The same Ctrl alignment as during the drag, so the release does not jump the marker.
    if (m.axisCount > 0 && ctrl) AlignToMarker(p);
    if (!(p == dragStart_)) {
        dragStart_ = p;
        UpdateImageArea();
    }
    EndDrag();
    SetStatusText(QStringLiteral("Enter new coordinates..."));
    CEnterCoordsDlg dialog(m.axisCount, &m.useSepAxes, this);
    // With shared axes and a marker already placed, the dialog opens with the first marker's
    // values.
    if (!m.useSepAxes && m.axisCount > 0) {
        dialog.X = m.valX[0];
        dialog.Y = m.valY[0];
        dialog.Prepare();
    }
    // A canceled dialog adds no marker; the redraw removes the mark shown during the drag.
    if (Ui().ExecDialog(dialog) != IDOK) {
        UpdateImageArea();
        SetStatusText(QStringLiteral("Marker canceled..."));
        return;
    }
    SetStatusText(QStringLiteral("Marker added..."));
    // The snapshot comes before AddMarker so undo removes the new marker.
    PushUndoSnapshot(L"add marker");
    AddMarker(m, dragStart_.x, dragStart_.y, dialog.X, dialog.Y);
    UpdateImageArea();
    SetMode(SetAxes);
    // The last marker accepts the axes without another click.
    if (AllMarkersSet(m)) AcceptAxes();
}

void CKoptraView::OnCaptureChanged()
{
    if (leftDrag_) {
        SetStatusText(QStringLiteral("Action canceled..."));
        // A canceled background pick returns to the mode before it and re-enables the controls.
        if (data.mode == PickBackgroundColor) {
            SetStatusText(QStringLiteral("Color picking canceled"));
            data.mode = previousMode;
            if (controls_) controls_->setEnabled(true);
        }
        EndDrag();
        leftBand_ = false;
        // Both bands are cleared so the next drag does not start as a band.
        cropBand_ = false;
        Redraw();
    } else if (rightState_ != 0) {
        // A right selection is dropped with nothing selected.
        rightState_ = 0;
        StopScrollTimer();
        Redraw();
        SetStatusText(QStringLiteral("Selection canceled..."));
    }
}

void CKoptraView::focusOutEvent(QFocusEvent* event)
{
    // Another window, a modal dialog or a popup took the mouse from a drag.
    if (leftDrag_ || rightState_ != 0) OnCaptureChanged();
    CView::focusOutEvent(event);
}

void CKoptraView::changeEvent(QEvent* event)
{
    // Losing activation during a drag cancels it the same way as losing focus.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && (leftDrag_ || rightState_ != 0))
        OnCaptureChanged();
    CView::changeEvent(event);
}

void CKoptraView::OnTimer()
{
    // The timer does nothing unless a left or right drag is under way.
    if (!leftDrag_ && rightState_ == 0) return;
    // cursorPosition, when set, replaces the real pointer position.
    const QPoint c = cursorPosition ? cursorPosition() : mapFromGlobal(QCursor::pos());
    const int left = layout_.imageOrigin.x, top = layout_.imageOrigin.y;
    // Each direction is -1 before the shown area, 1 past it, 0 inside. Example left 10, shownWidth
    // 200: x=5 gives -1, x=210 gives 1, x=100 gives 0.
    const int dirX = c.x() < left ? -1 : (c.x() >= left + layout_.shownWidth ? 1 : 0);
    const int dirY = c.y() < top ? -1 : (c.y() >= top + layout_.shownHeight ? 1 : 0);
    const AppSettings* s = Settings();
    // The step comes from the settings, at least 1; without settings it is 25.
    const int step = s ? std::max(s->Scroll, 1) : 25;
    bool moved = false;
    auto scroll = [&](QScrollBar* bar, int dir, int range) {
        const int position = bar->value();
        // The new value is clamped to the range. Example step 25: position 10 goes to 0; with
        // range 300, position 290 goes to 300.
        if (dir < 0 && position >= 1) bar->setValue(std::max(position - step, 0));
        if (dir > 0 && position < range) bar->setValue(std::min(position + step, range));
        // moved turns true only when a bar's value really changed, so an edge already reached
        // causes no redraw.
        moved = moved || bar->value() != position;
    };
    scroll(vbar_, dirY, layout_.scrollRangeV);
    scroll(hbar_, dirX, layout_.scrollRangeH);
    if (moved) UpdateImageArea();
}

// The data modes ---------------------------------------------------------------------------

bool CKoptraView::HasSelectionCandidates() const
{
    // Trace mode selects among its trace anchors, the other modes among the points of the current
    // set.
    return data.mode == TraceCurve ? !data.tracePoints.empty() : data.dataSets.Current().Count() > 0;
}

void CKoptraView::DeselectModeList()
{
    if (data.mode == TraceCurve) {
        for (TracePoint& anchor : data.tracePoints) anchor.selected = 0;
        RefreshTracePane();
        Redraw();
    } else {
        data.dataSets.DeselectAll();
        SelectionChanged();
    }
}

void CKoptraView::DeselectForPlacing()
{
    // A few selected points lose their colour where they are; the placing mark appears.
    constexpr int kFew = 32;
    // More than 32 selected points, or trace mode, repaint through DeselectModeList; fewer are
    // repainted as the union of their mark rectangles and the placing mark's.
    if (data.mode == TraceCurve || data.dataSets.SelectedCount() > kFew) {
        DeselectModeList();
        return;
    }
    QRegion changed(MarkRect(dragStart_));
    const std::vector<uint8_t>& selected = data.dataSets.SelectionFlags();
    const std::vector<DataPoint>& points = data.dataSets.Current().points;
    // The loop stops at the shorter of the flags and the points, so flags and points of different
    // lengths are not read past their ends.
    for (size_t i = 0; i < std::min(selected.size(), points.size()); ++i)
        if (selected[i]) changed += MarkRect({points[i].px, points[i].py});
    data.dataSets.DeselectAll();
    SelectionChanged(changed);
}

bool CKoptraView::SelectNearestPoint(int radius, bool keep)
{
    if (data.mode == TraceCurve) {
        // A negative index means no candidate lies within radius of dragEnd_.
        if (::SelectNearestPoint(data.tracePoints, dragEnd_, radius, keep) < 0) return false;
        RefreshTracePane();
        Redraw();
    } else {
        if (::SelectNearestPoint(data.dataSets, dragEnd_, radius, keep) < 0) return false;
        SelectionChanged();
    }
    return true;
}

void CKoptraView::SelectInRectangle(bool keep)
{
    std::wstring text;
    if (data.mode == TraceCurve) {
        text = ::SelectInRectangle(data.tracePoints, dragStart_, dragEnd_, keep);
        RefreshTracePane();
        Redraw();
    } else {
        text = ::SelectInRectangle(data.dataSets, dragStart_, dragEnd_, keep);
        SelectionChanged();
    }
    // The status text comes from the selection call in either mode.
    SetStatusText(QString::fromStdWString(text));
}

bool CKoptraView::CanMoveSelection() const { return ::CanMoveSelection(data.mode, data.dataSets, data.tracePoints); }

void CKoptraView::LeftDownData(const QPoint& q, Qt::KeyboardModifiers modifiers)
{
    PixelPoint p{q.x(), q.y()};
    if (!ClientToImage(p)) {
        Beep();
        SetStatusText(QStringLiteral("Outside image"));
        return;
    }
    // Shift starts a selection band instead of picking; it needs something to select.
    if (modifiers & Qt::ShiftModifier) {
        if (!HasSelectionCandidates()) {
            Beep();
            SetStatusText(QStringLiteral("Nothing to select..."));
            return;
        }
        leftBand_ = leftDrag_ = true;
        StartScrollTimer();
        dragStart_ = dragEnd_ = p;
        Redraw();
        SetStatusText(QStringLiteral("Selecting..."));
        return;
    }
    // dragEnd_ is the point SelectNearestPoint searches around.
    dragEnd_ = p;
    // A press near an existing point selects it, Ctrl keeping the others, and places nothing.
    if (SelectNearestPoint(SymbolSize(), modifiers & Qt::ControlModifier)) {
        SetStatusText(QStringLiteral("Selected one data point"));
        return;
    }
    leftDrag_ = true;
    StartScrollTimer();
    dragStart_ = p;
    // No point was near: placing begins and the current selection goes.
    DeselectForPlacing();
    if (data.mode == ManualPick)
        SetStatusText(QStringLiteral("Adding data point..."));
    else if (data.mode == TraceCurve)
        SetStatusText(QStringLiteral("Adding point on curve..."));
    else
        SetStatusText(QStringLiteral("Scanning for symbol..."));
}

void CKoptraView::LeftUpManualPick(const QPoint& q)
{
    EndDrag();
    // Where the placing mark was last drawn, so that region can be repainted.
    const PixelPoint placed = dragStart_;
    // The release point counts, also outside the image.
    dragStart_ = ToImage(q);
    double X = 0, Y = 0;
    // PixelToGraph fails while axes are not set; nothing is added then.
    if (!PixelToGraph(X, Y, dragStart_)) {
        Beep();
        SetStatusText(QStringLiteral("Axes not set..."));
        Redraw();
        return;
    }
    SetStatusText(QStringLiteral("Data point added"));
    // With snap on, a successful snap moves the point and its graph values are recomputed; on
    // failure the unsnapped point is still added, with SNAP failed as the status.
    if (controls_ && controls_->SnapChecked()) {
        const CKoptraDoc* doc = GetDocument();
        if (doc && doc->SnapToLine(dragStart_, controls_->GetWindowSize())) {
            PixelToGraph(X, Y, dragStart_);
        } else {
            SetStatusText(QStringLiteral("SNAP failed"));
            Beep();
        }
    }
    PushUndoSnapshot(L"pick");
    // What changes: the placing mark goes, the picked point shows, joined to the last one.
    const std::vector<DataPoint>& points = data.dataSets.Current().points;
    std::optional<PixelPoint> last;
    // With connecting lines on, the changed region also spans the line from the last point.
    if (data.connect && !points.empty()) last = PixelPoint{points.back().px, points.back().py};
    QRegion changed = QRegion(MarkRect(placed)) + MarkRect(dragStart_, last);
    data.dataSets.AddPoint(dragStart_.x, dragStart_.y, X, Y);
    DataSetsChanged(changed);
}

void CKoptraView::LeftUpScan(const QPoint& q)
{
    EndDrag();
    dragStart_ = ToImage(q);
    double X = 0, Y = 0;
    if (!PixelToGraph(X, Y, dragStart_)) {
        Beep();
        SetStatusText(QStringLiteral("Axis not set"));
        Redraw();
        return;
    }
    // The search window size decides how far around the release point the scan looks.
    ScanForSymbols(dragStart_.x, dragStart_.y, WindowSizeForAction());
    Redraw();
}

void CKoptraView::RightDown(const QPoint& q)
{
    // A right press is ignored during a left drag.
    if (leftDrag_) return;
    if (data.mode != ManualPick && data.mode != TraceCurve && data.mode != ViewMode::ScanForSymbols) {
        Beep();
        SetStatusText(QStringLiteral("To select data, go one of the data modes first"));
        return;
    }
    if (!HasSelectionCandidates()) {
        Beep();
        SetStatusText(data.mode == TraceCurve ? QStringLiteral("There are not trace points to select")
                                              : QStringLiteral("There is no data to select"));
        return;
    }
    PixelPoint p{q.x(), q.y()};
    const bool inside = ClientToImage(p);
    // dragStart_ is set even outside the image, but rightState_ stays 0 there, so the release is
    // ignored.
    dragStart_ = p;
    if (!inside) {
        Beep();
        SetStatusText(QStringLiteral("Outside image..."));
        return;
    }
    dragEnd_ = p;
    rightState_ = 1;
    StartScrollTimer();
    SetStatusText(QStringLiteral("Selecting..."));
}

void CKoptraView::RightUp(const QPoint& q, bool ctrl)
{
    // The state is read before it is reset, so a band and a click end differently.
    const int state = rightState_;
    rightState_ = 0;
    StopScrollTimer();
    dragEnd_ = ToImage(q);
    if (state == 2) {
        SelectInRectangle(ctrl);
        Redraw();
    } else if (SelectNearestPoint(SymbolSize() > INT_MAX - 5 ? INT_MAX : SymbolSize() + 5, ctrl)) {
        SetStatusText(QStringLiteral("One data point selected"));
    } else if (ctrl) {
        SetStatusText(QStringLiteral("You did not select anything"));
        Beep();
    } else {
        // A plain right click on empty space clears the selection.
        DeselectModeList();
        SetStatusText(QStringLiteral("Selection cleared"));
    }
}

// The background colour pick ----------------------------------------------------------------

void CKoptraView::BeginPickBackgroundColor()
{
    SetStatusText(QStringLiteral("CLICK IN THE IMAGE TO SPECIFY THE NEW BACKGROUND COLOR"));
    // A pick begun during a pick returns, like the first, to the mode before it.
    if (data.mode != PickBackgroundColor) previousMode = data.mode;
    data.mode = PickBackgroundColor;
    // The controls stay disabled until the pick ends or is canceled.
    if (controls_) controls_->setEnabled(false);
    // No pointer grab: the next left click in this window ends the pick, and losing the window
    // to another one cancels it.
    leftDrag_ = true;
}

void CKoptraView::LeftDownPickBackground(const QPoint& q)
{
    // The pick ends before the checks, so a click outside the image also ends it.
    if (controls_) controls_->setEnabled(true);
    leftDrag_ = false;
    data.mode = previousMode;
    PixelPoint p{q.x(), q.y()};
    CKoptraDoc* doc = GetDocument();
    if (!ClientToImage(p) || !doc) {
        SetStatusText(QStringLiteral("You did not click in the image"));
        Beep();
        Redraw();
        return;
    }
    // The clicked pixel's colour is offered in the dialog as the new background.
    const RgbQuad pixel = GetPixelColor(doc->model.Image(), p.x, p.y);
    CBgColorDlg dialog(doc->model, this);
    dialog.color = MakeColorref(QuadRed(pixel), QuadGreen(pixel), QuadBlue(pixel));
    const int result = Ui().ExecDialog(dialog);
    if (result == IDOK) {
        SetStatusText(QStringLiteral("New background color set"));
        MarkModified();
        doc->UpdateAllViews(nullptr);
    } else if (result == CBgColorDlg::kPickResult) {
        // Picking again starts a new pick, which returns to the same earlier mode.
        BeginPickBackgroundColor();
    }
    Redraw();
}
