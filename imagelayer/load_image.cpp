#include "imagelayer/image_file.h"

#include "base/files/file_access.h"
#include "imagelayer/formats/picture_read.h"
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
    // One open: the file is typed and read through this descriptor, so a file renamed over the
    // path meanwhile is never typed from one file and read from another.
    const OpenedPicture picture(path);
    // A FIFO or a device fails at once, with the message of a file that does not open.
    if (!picture.IsOpen() && picture.Found() == FileKind::Special) {
        error = L"failed to open " + name + L" for reading";
        return 0;
    }
    // A file that does not open is typed by its extension, and its reader words the failure.
    const ImageType type = DetectImageType(picture.Descriptor(), path);
    const ImageCodec& codec = dispatch.codecFor(type);
    ImageBitmap loaded;
    MaskBitmap loadedMask;
    if (type == ImageType::Unknown) {
        error = L"unknown image type; unable to read " + name;
    } else if (!codec.read) {
        error = L"no reader for " + std::wstring(codec.name) + L" files is available; unable to read " + name;
    } else {
        // The reader's answer is not used: what it handed back decides.
        ReadOpenedPicture(picture, path, loaded, &loadedMask, error, [&](int fd) {
            codec.read(chooser, fd, path, loaded, loadedMask, error, chooseAutomatically);
            return loaded.IsEmpty() ? 0 : 1;
        });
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
