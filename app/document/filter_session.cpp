#include "app/document/filter_session.h"

bool FilterSession::Begin(const std::wstring& undoName)
{
    saved_ = doc_.image.Clone();
    if (saved_.IsEmpty()) return false;
    doc_.SaveImageUndo(undoName, 0);
    open_ = true;
    return true;
}

DocumentModel::FilterOutcome FilterSession::Preview(int p1, int p2)
{
    if (!open_) return DocumentModel::FilterOutcome::Refused;
    return doc_.ApplyFilter(kind_, p1, p2, false, &saved_);
}

void FilterSession::Accept()
{
    saved_.Reset();
    open_ = false;
}

void FilterSession::Cancel()
{
    if (!open_) return;
    doc_.SetImage(std::move(saved_));
    doc_.ClearUndo();
    open_ = false;
}
