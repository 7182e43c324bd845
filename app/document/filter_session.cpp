#include "app/document/filter_session.h"

bool FilterSession::Begin(const std::wstring& undoName)
{
    saved_ = doc_.image.Clone();
    if (saved_.IsEmpty()) return false;
    undoName_ = undoName;
    doc_.SaveImageUndo(undoName, 0);
    open_ = true;
    return true;
}

DocumentModel::FilterOutcome FilterSession::Preview(int p1, int p2)
{
    if (!open_) return DocumentModel::FilterOutcome::Refused;
    const DocumentModel::FilterOutcome outcome = doc_.ApplyFilter(kind_, p1, p2, false, &saved_, &savedPixels_);
    lastPreviewFailed_ = outcome == DocumentModel::FilterOutcome::OutOfMemory;
    return outcome;
}

bool FilterSession::Accept()
{
    if (lastPreviewFailed_) {
        Cancel();
        return false;
    }
    // A failed preview cleared the record, or there was no memory for it at the start; the
    // saved image is that record's image and needs no copy.
    if (!doc_.HasImageUndo()) doc_.StoreImageUndo(undoName_, 0, std::move(saved_));
    saved_.Reset();
    savedPixels_.reset();
    open_ = false;
    return true;
}

void FilterSession::Cancel()
{
    if (!open_) return;
    doc_.SetImage(std::move(saved_));
    savedPixels_.reset();
    doc_.ClearUndo();
    open_ = false;
}
