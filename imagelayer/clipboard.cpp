#include "imagelayer/clipboard.h"

#include "imagelayer/packed_dib.h"

#include <utility>

int CopyBitmapToClipboard(BitmapClipboard& clipboard, const ImageBitmap& bitmap)
{
    std::vector<uint8_t> dib = BitmapToDib(bitmap, DibCompressionFor(bitmap));
    if (dib.empty()) return 0;
    return clipboard.PutDib(std::move(dib)) ? 1 : 0;
}

ImageBitmap GetClipboardBitmap(BitmapClipboard& clipboard)
{
    ErrorText ignored;
    return GetClipboardBitmap(clipboard, ignored);
}

ImageBitmap GetClipboardBitmap(BitmapClipboard& clipboard, ErrorText& error)
{
    error.clear();
    const std::vector<uint8_t> dib = clipboard.GetDib(error);
    if (dib.empty()) return ImageBitmap();
    return DibToBitmap(dib.data(), dib.size(), error);
}
