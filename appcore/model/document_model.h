#pragma once
// The state of one open image and the operations on it that need no window: the image with
// its size, background colour and crop offsets, the automatic scan-window size, the path it was
// loaded from, and the single undo record. The framework document wraps it and adds the
// dialogs, the status texts and the windows.

#include "appcore/values/colorref.h"
#include "appcore/files/document_content.h"
#include "appcore/image/image_crop.h"
#include "appcore/scanning/scan_window.h"
#include "appcore/model/state_snapshot.h"
#include "imagelayer/bitmap.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>

// How far every window must move its pixel positions after an image change (subtracted).
struct PixelShift {
    int dx = 0;
    int dy = 0;
    bool IsZero() const { return dx == 0 && dy == 0; }
};

class DocumentModel {
public:
    explicit DocumentModel(int defaultWindowSize = 10) : autoWinSize(ClampScanWindow(defaultWindowSize)) {}

    bool HasImage() const { return !image_.IsEmpty(); }
    const ImageBitmap& Image() const { return image_; }
    // Takes the image and its size; offsets and path are the caller's business.
    void SetImage(ImageBitmap&& newImage);
    // Changes the image in place through `edit`; the size is taken anew.
    void EditImage(const std::function<void(ImageBitmap&)>& edit);
    // The content version: grows with every change of the image, so what was made from the
    // image (its display, the tracer's 32-bit copy) can be kept while the version stays the
    // same. Only SetImage and EditImage change the image, and both move it on.
    unsigned ImageVersion() const { return imageVersion_; }

    void ClearUndo() { undo.reset(); }
    // Replaces the undo record by a copy of the current image; when the copy fails the action
    // runs without a record.
    void SaveImageUndo(const std::wstring& name, int shiftPoints);
    // Replaces the undo record by one that brings back `before`, an earlier image of the current
    // size, with today's background and crop.
    void StoreImageUndo(const std::wstring& name, int shiftPoints, ImageBitmap&& before);
    bool HasImageUndo() const { return undo && undo->kind == SnapshotKind::Image; }

    struct UndoOutcome {
        bool restored = false;  // false: the record held no image and nothing changed
        PixelShift shift;       // to apply to every window when restored
    };
    // Restores the image record and clears it. The caller has checked HasImageUndo().
    UndoOutcome UndoImageChange();

    // Crops to `rect` (from CropRectangle) after the user agreed: stores the "crop" record,
    // replaces the image, re-detects the background when asked, and returns the shift the
    // windows must apply. Returns false (nothing changed, the earlier record kept) when there is
    // no image or memory runs out.
    bool Crop(const PixelRect& rect, bool autoBackground, PixelShift& shift);
    // Makes the cropped copy; tests put a failing one here to run out of memory.
    ImageBitmap (*cropBitmap)(const ImageBitmap&, const PixelRect&) = CropBitmap;

    // Takes a freshly loaded copy of the image file: stores the "reload image" record, resets
    // the offsets and returns the shift that brings the windows' positions back to the uncropped
    // image (zero when nothing was cropped).
    PixelShift Reload(ImageBitmap&& fresh, bool autoBackground);

    // After an image was loaded: the background colour when asked, then the automatic window size.
    void AnalyseImage(bool autoBackground);
    // Makes a freshly read image file the document's image: its path, then AnalyseImage. The
    // window's open runs this after the read; the opening benchmark measures the same road.
    void TakeLoadedImage(ImageBitmap&& image, std::wstring path, bool autoBackground);

    // Takes what a document file holds: the image (its size from the pixels), the colour and
    // offsets of docinfo when the file has one, and the window records for the windows to take.
    // An automatic window size of 0 is computed from the image, starting from `defaultWindowSize`.
    void TakeDocumentContent(DocumentContent&& content, int defaultWindowSize);
    // The docinfo of this document for a file.
    DocInfo GetDocInfo() const { return {width, height, bgColor, cropW, cropH, autoWinSize}; }

    enum class FilterOutcome {
        Applied,      // the filtered, reduced image replaced the old one
        Unchanged,    // the kind leaves an image this small alone
        Refused,      // a parameter outside the kind's range; nothing changed
        OutOfMemory,  // the image stays and the undo record is gone
    };
    // Filters `source` (the image itself when null) by `kind` (FilterKind) and makes the reduced
    // result the image; the background is detected anew when asked. The caller stores the undo
    // record first. When memory runs out the image stays as it was and the undo record is
    // cleared, so it can never restore a state the user did not see.
    FilterOutcome ApplyFilter(int kind, int p1, int p2, bool detectBackground, const ImageBitmap* source = nullptr);
    // A filter without parameters as one step: the image itself becomes the record `undoName`
    // once the result is made, so the step holds the image and its result and never a copy.
    // Out of memory: the image stays and no record is left.
    FilterOutcome FilterWithUndo(const std::wstring& undoName, int kind, bool detectBackground);

    int width = 0;
    int height = 0;
    Colorref bgColor = kWhite;
    int cropW = 0;
    int cropH = 0;
    int autoWinSize;  // always a scan window size (ClampScanWindow)
    std::wstring imagePath;
    std::unique_ptr<StateSnapshot> undo;
    // Window records read from a document file, in file order, until the windows take them.
    std::deque<std::unique_ptr<ViewSnapshot>> loadedViews;

private:
    ImageBitmap image_;
    unsigned imageVersion_ = 0;
};
