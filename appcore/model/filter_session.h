#pragma once
// One run of a filter dialog on a document: the image as the dialog found it, the previews made
// from it, and the end by OK or Cancel. Every preview starts from that saved image, never from
// the previous preview, and Cancel puts exactly that image back.

#include "appcore/model/document_model.h"

#include <string>

class FilterSession {
public:
    FilterSession(DocumentModel& doc, int kind) : doc_(doc), kind_(kind) {}

    // Saves the image and clears the earlier undo record; OK makes the saved image the record
    // named `undoName`. False when the copy cannot be made: then nothing changed, the earlier
    // undo record included.
    bool Begin(const std::wstring& undoName);
    bool IsOpen() const { return open_; }
    int Kind() const { return kind_; }

    // Filters the saved image with these parameters into the document (no background detection).
    DocumentModel::FilterOutcome Preview(int p1, int p2);

    // OK: the document keeps the last preview, and the saved image becomes the undo record.
    // When the last preview ran out of memory the image shown belongs to other values: the saved
    // image comes back as on Cancel, and the result is false.
    bool Accept();
    // Cancel: the saved image becomes the document's image again, pixels, depth and table alike,
    // and the undo record is cleared. Needs no memory, so it cannot fail.
    void Cancel();

private:
    DocumentModel& doc_;
    int kind_;
    bool open_ = false;
    bool lastPreviewFailed_ = false;
    std::wstring undoName_;
    ImageBitmap saved_;  // the image when the dialog opened
};
