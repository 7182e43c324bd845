// The keyboard's share of the mouse work: nudging the selection by one pixel, growing and
// shrinking the scan window, and switching snap.

#include "appcore/commands/command_ids.h"
#include "appcore/data/point_selection.h"
#include "ui/document/koptra_doc.h"
#include "appcore/scanning/scan_window.h"
#include "ui/framework/win_app.h"
#include "ui/panes/user_controls.h"
#include "ui/view/koptra_view.h"

// All four arrow moves share one enable test. Each moves the selection by one pixel along one
// axis.
void CKoptraView::RegisterMouseCommands()
{
    const auto canMove = [this](CCmdUI& ui) { ui.Enable(CanMoveSelection()); };
    OnCommand(ID_MOVE_LEFT, [this] { OnMoveSelection(-1, 0); }, canMove);
    OnCommand(ID_MOVE_RIGHT, [this] { OnMoveSelection(1, 0); }, canMove);
    OnCommand(ID_MOVE_UP, [this] { OnMoveSelection(0, -1); }, canMove);
    OnCommand(ID_MOVE_DOWN, [this] { OnMoveSelection(0, 1); }, canMove);
    OnCommand(ID_GROW_SCAN_WINDOW, [this] { OnGrowScanWindow(); });
    OnCommand(ID_SHRINK_SCAN_WINDOW, [this] { OnShrinkScanWindow(); });
    OnCommand(ID_TOGGLE_SNAP, [this] { OnToggleSnap(); });
}

// In trace mode the trace selection moves instead. With an empty current set nothing happens and
// no undo record is made. The undo record is pushed before the move, because the move changes the
// data sets in place.
void CKoptraView::OnMoveSelection(int stepX, int stepY)
{
    if (data.mode == TraceCurve) {
        MoveTraceSelection(stepX, stepY);
        return;
    }
    if (data.dataSets.Current().Count() == 0) return;
    PushUndoSnapshot(QString::fromLatin1(kMoveSelectionUndoName).toStdWString());
    const MoveSelectionResult result = MoveSelection(data.dataSets, stepX, stepY, data.transform, data.axisSet != 0);
    if (result.outcome == MoveSelectionOutcome::NothingSelected) {
        Beep();
        SetStatusText(QString::fromStdWString(result.status));
        // Nothing moved: the record pushed for the move goes again.
        if (CKoptraDoc* doc = GetDocument()) doc->model.ClearUndo();
        return;
    }
    // Only an actual move updates the views and the status line.
    if (result.outcome == MoveSelectionOutcome::Moved) {
        DataSetsChanged();
        SetStatusText(QString::fromStdWString(result.status));
    }
}

// The scan window is in use while tracing or scanning, or while picking by hand with snap on. It
// is never in use without the controls.
bool CKoptraView::UsesScanWindow() const
{
    const bool scanning = data.mode == TraceCurve || data.mode == ViewMode::ScanForSymbols;
    return controls_ && (scanning || (data.mode == ManualPick && controls_->SnapChecked()));
}

// step is +1 or -1. A size IsScanWindowSize rejects leaves everything unchanged: size 5 grows to 6
// only if 6 is accepted. On a change, the trace restarts and the zoom view redraws at the cursor.
void CKoptraView::StepScanWindow(int step)
{
    if (!UsesScanWindow()) return;
    const int size = controls_->GetWindowSize();
    if (!IsScanWindowSize(size + step)) return;
    controls_->SetWindowSizeText(size + step);
    MarkModified();  // documents keep each window's size
    RestartTrace();
    UpdateZoomViewAtCursor();
}

void CKoptraView::OnGrowScanWindow() { StepScanWindow(1); }

void CKoptraView::OnShrinkScanWindow() { StepScanWindow(-1); }

// Snap changes only while picking by hand, but the zoom view is refreshed in every mode.
void CKoptraView::OnToggleSnap()
{
    if (data.mode == ManualPick && controls_) controls_->ToggleSnap();
    UpdateZoomViewAtCursor();
}
