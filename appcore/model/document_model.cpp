/*
 * Carries out DocumentModel's image operations. SetImage and EditImage keep width, height and the
 * version in step with the pixels. Undo is a single record that SaveImageUndo or StoreImageUndo
 * replaces. Crop and Reload move the crop offsets and return the shift the windows apply, and
 * UndoImageChange returns the reverse shift from the offsets it restores. The filter methods turn
 * FilterStatus into a FilterOutcome and drop the undo record when memory runs out.
 */
#include "appcore/model/document_model.h"

#include "appcore/values/clamped_int.h"
#include "appcore/image/image_statistics.h"
#include "appcore/filters/image_filter.h"

void DocumentModel::SetImage(ImageBitmap&& newImage)
{
    EditImage([&](ImageBitmap& image) { image = std::move(newImage); });
}

void DocumentModel::EditImage(const std::function<void(ImageBitmap&)>& edit)
{
    edit(image_);
    width = image_.Width();
    height = image_.Height();
    // The version moves on after every edit, even one that leaves the pixels as they were.
    ++imageVersion_;
}

void DocumentModel::SaveImageUndo(const std::wstring& name, int shiftPoints)
{
    ClearUndo();  // before the copy, which may need its memory
    ImageBitmap copy = image_.Clone();
    // The record is already cleared, so a failed copy leaves no record at all rather than an older
    // one.
    if (!copy.IsEmpty()) StoreImageUndo(name, shiftPoints, std::move(copy));
}

void DocumentModel::StoreImageUndo(const std::wstring& name, int shiftPoints, ImageBitmap&& before)
{
    auto record = std::make_unique<ImageSnapshot>(name, shiftPoints);
    record->image = std::move(before);
    // Size, colour and offsets come from the model's fields as they are now, so this must run
    // before the image they describe is replaced.
    record->width = width;
    record->height = height;
    record->bgColor = bgColor;
    record->cropW = cropW;
    record->cropH = cropH;
    undo = std::move(record);
}

DocumentModel::UndoOutcome DocumentModel::UndoImageChange()
{
    UndoOutcome outcome;
    if (!HasImageUndo()) return outcome;
    auto* record = static_cast<ImageSnapshot*>(undo.get());
    // A record without its image restores nothing: what the document shows stays consistent.
    if (!record->image.IsEmpty()) {
        // Kept so the shift can be worked out. For example, undoing a crop that took cropW from 0
        // to 30 gives dx = 0 - 30 = -30; since windows subtract the shift, their positions grow by
        // 30 again.
        const int oldCropW = cropW, oldCropH = cropH;
        SetImage(std::move(record->image));
        // SetImage took the size from the pixels; the recorded size then overrides it.
        width = record->width;
        height = record->height;
        bgColor = record->bgColor;
        cropW = record->cropW;
        cropH = record->cropH;
        outcome.restored = true;
        if (record->shiftPoints == 1) outcome.shift = {cropW - oldCropW, cropH - oldCropH};
    }
    // The record goes whether or not it restored anything.
    ClearUndo();
    return outcome;
}

bool DocumentModel::Crop(const PixelRect& rect, bool autoBackground, PixelShift& shift)
{
    if (!HasImage()) return false;
    // The record comes only once the cropped copy exists: running out of memory leaves the
    // image and the earlier record as they were.
    ImageBitmap cropped = cropBitmap(image_, rect);
    // A failed cropped copy returns here, before the undo record or the image is touched.
    if (cropped.IsEmpty()) return false;
    SaveImageUndo(L"crop", 1);
    SetImage(std::move(cropped));
    if (autoBackground) bgColor = DetectBackgroundColor(image_);
    shift = {rect.left, rect.top};
    // Offsets build up across crops: cropW 30 followed by a crop at left 20 gives 50. The sum is
    // formed in 64 bits so it cannot overflow int.
    cropW = ClampToInt(int64_t{cropW} + rect.left);
    cropH = ClampToInt(int64_t{cropH} + rect.top);
    return true;
}

PixelShift DocumentModel::Reload(ImageBitmap&& fresh, bool autoBackground)
{
    SaveImageUndo(L"reload image", 1);
    SetImage(std::move(fresh));
    // The shift is the negated total offset. With cropW 50, dx is -50, and windows subtracting it
    // move their points back by 50. The negation is done in 64 bits because negating the most
    // negative int overflows.
    const PixelShift shift{ClampToInt(-int64_t{cropW}), ClampToInt(-int64_t{cropH})};
    cropW = 0;
    cropH = 0;
    if (autoBackground) bgColor = DetectBackgroundColor(image_);
    return shift;
}

void DocumentModel::AnalyseImage(bool autoBackground)
{
    if (!HasImage()) return;
    if (autoBackground) bgColor = DetectBackgroundColor(image_);
    // The background is detected first because the statistics are computed against bgColor.
    autoWinSize = ClampScanWindow(ComputeAutoWindowSize(ComputeImageStatistics(image_, bgColor), autoWinSize));
}

void DocumentModel::TakeLoadedImage(ImageBitmap&& image, std::wstring path, bool autoBackground)
{
    SetImage(std::move(image));
    imagePath = std::move(path);
    AnalyseImage(autoBackground);
}

void DocumentModel::TakeDocumentContent(DocumentContent&& content, int defaultWindowSize)
{
    SetImage(std::move(content.image));
    // Without docinfo, the current colour and offsets stay.
    if (content.hasDocInfo) {
        bgColor = content.info.bgColor;
        cropW = content.info.cropW;
        cropH = content.info.cropH;
    }
    // A document is not tied to an image file path, and an undo record from the previous content
    // must not apply to this one.
    imagePath.clear();
    ClearUndo();
    loadedViews.clear();
    for (auto& view : content.views) loadedViews.push_back(std::move(view));
    const int stored = content.hasDocInfo ? content.info.autoWinSize : 0;
    autoWinSize = ClampScanWindow(stored == 0 ? defaultWindowSize : stored);
    // AnalyseImage starts from autoWinSize, which was just set from the default.
    if (stored == 0) AnalyseImage(false);  // the file brings its own background colour
}

namespace {

DocumentModel::FilterOutcome OutcomeOf(FilterStatus status)
{
    switch (status) {
    case FilterStatus::Done: return DocumentModel::FilterOutcome::Applied;
    case FilterStatus::Unchanged: return DocumentModel::FilterOutcome::Unchanged;
    case FilterStatus::BadInput: return DocumentModel::FilterOutcome::Refused;
    // Every other status counts as running out of memory.
    default: return DocumentModel::FilterOutcome::OutOfMemory;
    }
}

}  // namespace

DocumentModel::FilterOutcome DocumentModel::ApplyFilter(int kind, int p1, int p2, bool detectBackground,
                                                        const ImageBitmap* source)
{
    const ImageBitmap& from = source ? *source : image_;
    // An empty image or source changes nothing.
    if (from.IsEmpty()) return FilterOutcome::Unchanged;
    FilterResult result = FilterImage(from, bgColor, kind, p1, p2);
    const FilterOutcome outcome = OutcomeOf(result.status);
    // The image is left as it is; only the record is dropped.
    if (outcome == FilterOutcome::OutOfMemory) ClearUndo();
    // A preview from the saved copy shows that copy's image; the image itself stays as it is.
    if (outcome == FilterOutcome::Unchanged && source) {
        ImageBitmap copy = source->Clone();
        if (copy.IsEmpty()) {
            ClearUndo();
            return FilterOutcome::OutOfMemory;
        }
        SetImage(std::move(copy));
    }
    // Refused and out of memory leave the image as it is, which in a preview may be an earlier
    // preview.
    if (outcome != FilterOutcome::Applied) return outcome;
    SetImage(std::move(result.image));
    if (detectBackground) bgColor = DetectBackgroundColor(image_);
    return FilterOutcome::Applied;
}

DocumentModel::FilterOutcome DocumentModel::FilterWithUndo(const std::wstring& undoName, int kind,
                                                           bool detectBackground)
{
    ClearUndo();  // before the result, which may need its memory
    if (image_.IsEmpty()) return FilterOutcome::Unchanged;
    FilterResult result = FilterImage(image_, bgColor, kind, 0, 0);
    const FilterOutcome outcome = OutcomeOf(result.status);
    // An image the kind leaves alone still gets its record, a copy as small as the image.
    if (outcome == FilterOutcome::Unchanged) SaveImageUndo(undoName, 0);
    if (outcome != FilterOutcome::Applied) return outcome;
    // The record keeps the image itself: only the result is new memory.
    StoreImageUndo(undoName, 0, std::move(image_));
    SetImage(std::move(result.image));
    if (detectBackground) bgColor = DetectBackgroundColor(image_);
    return FilterOutcome::Applied;
}
