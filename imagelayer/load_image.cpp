#include "imagelayer/image_file.h"

#include "base/files/file_access.h"
#include "imagelayer/image_file_detail.h"
#include "imagelayer/pixel_map.h"

#include <atomic>

int TestMaskPixelOpaque(uint32_t* pixel, uint32_t, void* user)
{
    if ((*pixel & 0xFFFFFF) != 0xFFFFFF) static_cast<std::atomic<int>*>(user)->store(0, std::memory_order_relaxed);
    return 1;
}

namespace {

// A 1-bit mask whose every pixel is white marks nothing transparent.
bool IsOpaqueOnOffMask(MaskBitmap& mask)
{
    if (mask.BitCount() != 1) return false;
    std::atomic<int> opaque{1};
    ForEachPixel(mask, ImageBitmap(), TestMaskPixelOpaque, &opaque);
    return opaque.load() == 1;
}

}  // namespace

int LoadImageFileWith(const FileDispatch& dispatch, const wchar_t* path, ImageBitmap& image,
                      MaskBitmap& mask, ErrorText& error, ImageChooser* chooser,
                      int chooseAutomatically)
{
    error.clear();
    image.Reset();
    mask.Reset();
    const std::wstring name = path ? path : L"";
    // A FIFO or a device fails at once, with the message of a file that does not open.
    FileKind found = FileKind::Missing;
    if (path && !OpenToRead(path, &found) && found == FileKind::Special) {
        error = L"failed to open " + name + L" for reading";
        return 0;
    }
    const ImageType type = path ? DetectImageType(path) : ImageType::Unknown;
    const ImageCodec& codec = dispatch.codecFor(type);
    ImageBitmap loaded;
    MaskBitmap loadedMask;
    if (type == ImageType::Unknown) {
        error = L"unknown image type; unable to read " + name;
    } else if (!codec.read) {
        error = L"no reader for " + std::wstring(codec.name) + L" files is available; unable to read " + name;
    } else {
        // The reader's answer is not used: what it handed back decides.
        codec.read(chooser, path, loaded, loadedMask, error, chooseAutomatically);
    }
    // A mask alone, without its image, is never handed back.
    if (loaded.IsEmpty()) return 0;
    image = std::move(loaded);
    if (!loadedMask.IsEmpty() && !IsOpaqueOnOffMask(loadedMask)) mask = std::move(loadedMask);
    return 1;
}

int LoadImageFile(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error,
                  ImageChooser* chooser, int chooseAutomatically)
{
    return LoadImageFileWith(FileDispatch{}, path, image, mask, error, chooser, chooseAutomatically);
}
