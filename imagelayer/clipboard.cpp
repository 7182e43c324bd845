/*
 * Sends a bitmap to a BitmapClipboard as a packed DIB and fetches bitmaps back, clearing old error
 * text first.
 */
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
    // This form discards the reason.
    ErrorText ignored;
    return GetClipboardBitmap(clipboard, ignored);
}

ImageBitmap GetClipboardBitmap(BitmapClipboard& clipboard, ErrorText& error)
{
    error.clear();
    return clipboard.GetBitmap(error);
}
