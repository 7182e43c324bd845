#pragma once
// The framework document of one open image, shared by every window on it. Its state and the
// work that needs no window live in DocumentModel; this class adds the dialogs, the status
// texts, the commands and the windows.

#include "app/document/document_model.h"
#include "app/framework/document.h"

class CKoptraView;

class CKoptraDoc : public CDocument {
public:
    CKoptraDoc();
    // A document around a bitmap handed over by the caller (an image from the clipboard).
    explicit CKoptraDoc(ImageBitmap image);
    ~CKoptraDoc() override;

    bool OnNewDocument() override;
    bool OnOpenDocument(const QString& path) override;

    // Crops to the rectangle between two image pixels after asking.
    void Crop(PixelPoint a, PixelPoint b);
    // Restores the image undo record and clears it; false (after telling the user) when the
    // record had lost its image and nothing was restored.
    bool UndoImageChange();
    // Moves `pixel` onto the middle of the stroke under it within the scan window.
    bool SnapToLine(PixelPoint& pixel, int w) const;

    // The views of this document that are Koptra views.
    std::vector<CKoptraView*> KoptraViews() const;

    // Grows with every change of the image, so views convert it for display only when it moved.
    unsigned ImageGeneration() const { return imageGeneration_; }

    DocumentModel model;

private:
    void RegisterCommands();
    // Reads an image file for this document, dropping any mask; empty on failure.
    static ImageBitmap LoadImageForDocument(const QString& path);
    // Takes a new image from a file and analyses it.
    void TakeLoadedImage(ImageBitmap image, const QString& path);
    void ImageChanged();
    void ShiftAllViews(const PixelShift& shift);

    void OnReloadImage();
    void OnSaveImageAs();
    void OnImageInfo();

    unsigned imageGeneration_ = 0;
};
