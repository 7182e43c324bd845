#pragma once
// The framework document of one open image, shared by every window on it. Its state and the
// work that needs no window live in DocumentModel; this class adds the dialogs, the status
// texts, the commands and the windows.

#include "appcore/model/document_model.h"
#include "ui/framework/document.h"

#include <functional>

class CKoptraView;
class FilterSession;

class CKoptraDoc : public CDocument {
public:
    CKoptraDoc();
    // A document around a bitmap handed over by the caller (an image from the clipboard).
    explicit CKoptraDoc(ImageBitmap image);
    ~CKoptraDoc() override;

    // Reads an image file for a document, dropping any mask; empty on failure, with the image
    // layer's reason in `error`.
    static ImageBitmap LoadImageForDocument(const QString& path, ErrorText& error);
    // What the documents read image files with; tests put a reader here that looks at the
    // window while the read runs.
    static inline ImageBitmap (*readImageFile)(const QString& path, ErrorText& error) = LoadImageForDocument;

    bool OnNewDocument() override;
    bool OnOpenDocument(const QString& path) override;
    // The framework's save under `path`: writes the document file there.
    bool OnSaveDocument(const QString& path) override;
    // The save of the close question: as the Save command, asking for a name when the document
    // has no document file yet.
    bool DoFileSave() override;
    // A window holds work of its own when its data sets differ from a new window's, or it has
    // trace anchors or a calibration that no other window of the document shares.
    bool ViewHoldsOwnWork(const CView* view) const override;
    // No more windows than a document file holds: the box says so.
    bool CanOpenAnotherView() override;

    // Reads a document file (zipped or legacy) into this document, showing the reader's
    // messages on failure. Part of the template's open: it begins the open's busy scope.
    bool LoadDocumentFile(const QString& path);
    // Writes the document with every window's state to `path`; afterwards nothing can be
    // undone. Shows the writer's message on failure; success makes `path` the document's path.
    bool WriteZippedDocument(const QString& path);
    // Gives `view` the first window record read from the file.
    void HandOverViewRecord(CKoptraView* view);
    // The windows for the records the first window left: every window exists when the open returns.
    void OpenFurtherWindows() override;

    // Crops to the rectangle between two image pixels after asking.
    void Crop(PixelPoint a, PixelPoint b);
    // Restores the image undo record and clears it; false (after telling the user) when the
    // record had lost its image and nothing was restored.
    bool UndoImageChange();
    // Moves `pixel` onto the middle of the stroke under it within the scan window.
    bool SnapToLine(PixelPoint& pixel, int w) const;

    // Saves the image for a filter dialog; false after "Out of memory..." (the dialog must not open).
    bool BeginFilter(FilterSession& session, const wchar_t* undoName);
    // One preview of a filter dialog, from the image the dialog started with; false after
    // "Out of memory..." (the image stays).
    bool PreviewFilter(FilterSession& session, int p1, int p2);
    // Ends a filter dialog: OK keeps the preview (and re-detects the background when the setting
    // asks for it), Cancel puts the saved image back, as does OK after a last preview that ran
    // out of memory. True when the filtered image stays.
    bool EndFilter(FilterSession& session, bool accepted);

    // The views of this document that are Koptra views.
    std::vector<CKoptraView*> KoptraViews() const;
    // The points of every set of every window.
    size_t PointCount() const;

    DocumentModel model;

private:
    void RegisterCommands();
    // Reads the image file at `path` and makes it this document's image, analysed, under a busy
    // scope; false (the document without an image) when it does not load.
    bool LoadImageFileForDocument(const QString& path, ErrorText& error);
    // The image changed by an action of the user: the document is modified.
    void ImageChanged();
    void ShiftAllViews(const PixelShift& shift);

    void OnReloadImage();
    void OnSaveImageAs();
    void OnImageInfo();

    // Document files (koptra_doc_files.cpp).
    void RegisterFileCommands();
    // Opening a path with a document extension: the reader, then the path name and the status.
    bool OpenDocumentFile(const QString& path);
    bool SaveWithName();
    bool SaveWithDialog();

    void RegisterFilterCommands();
    // The frame of every filter run: wait cursor, "Out of memory..." when memory ran out, the
    // status "WAIT..." and a redraw of every view. False when memory ran out.
    bool RunFilterStep(const std::function<DocumentModel::FilterOutcome()>& step);
    void OneStepFilter(const wchar_t* undoName, int kind, const QString& done);
};
