/*
 * Carries out one filter dialog's run. Begin copies the image, Preview filters that copy into the
 * document, and Accept or Cancel ends the run. Accept moves the copy into the undo record; Cancel
 * moves it back as the image.
 */
#include "appcore/model/filter_session.h"

bool FilterSession::Begin(const std::wstring& undoName)
{
    saved_ = doc_.Image().Clone();
    if (saved_.IsEmpty()) return false;
    undoName_ = undoName;
    // The earlier record would restore over the previews; the dialog's own is made at OK.
    doc_.ClearUndo();
    open_ = true;
    return true;
}

DocumentModel::FilterOutcome FilterSession::Preview(int p1, int p2)
{
    // Before Begin succeeds, or after Cancel, previews are refused.
    if (!open_) return DocumentModel::FilterOutcome::Refused;
    const DocumentModel::FilterOutcome outcome = doc_.ApplyFilter(kind_, p1, p2, false, &saved_);
    lastPreviewFailed_ = outcome == DocumentModel::FilterOutcome::OutOfMemory;
    return outcome;
}

bool FilterSession::Accept()
{
    if (lastPreviewFailed_) {
        Cancel();
        return false;
    }
    doc_.StoreImageUndo(undoName_, 0, std::move(saved_));
    // Reset leaves saved_ empty once its image has been moved into the record.
    saved_.Reset();
    open_ = false;
    return true;
}

void FilterSession::Cancel()
{
    if (!open_) return;
    // SetImage takes the size from the restored pixels.
    doc_.SetImage(std::move(saved_));
    open_ = false;
}
