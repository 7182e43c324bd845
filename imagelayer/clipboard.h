#pragma once
// The clipboard as the image layer sees it: it takes our image as one packed DIB and hands back
// a bitmap. The application supplies the desktop's clipboard behind this interface, so the layer
// links no toolkit.

#include "imagelayer/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class BitmapClipboard {
public:
    virtual ~BitmapClipboard() = default;
    // Replaces the clipboard's content by the packed DIB `dib`, which the clipboard then owns.
    // False when the clipboard cannot be taken (another program holds it) or refuses the data;
    // the content is then unchanged.
    virtual bool PutDib(std::vector<uint8_t> dib) = 0;
    // A copy of the clipboard's image as a new bitmap the caller owns, made straight from what the
    // clipboard holds; empty when it holds no image or cannot be opened, with the cause in
    // `reason` when there is one to tell (a damaged or too large image, memory).
    virtual ImageBitmap GetBitmap(ErrorText& reason) = 0;
};

// Puts `bitmap` on the clipboard as a packed DIB with its own pixels (DibCompressionFor).
// Returns 1 when the clipboard holds the image, else 0 (the clipboard unchanged).
int CopyBitmapToClipboard(BitmapClipboard& clipboard, const ImageBitmap& bitmap);

// The clipboard's image as a new bitmap the caller owns (the clipboard decides its form; the
// desktop's is that of ClipboardBitmapFromPng); empty when there is no image.
ImageBitmap GetClipboardBitmap(BitmapClipboard& clipboard);
// The same, telling in `error` why an image on the clipboard gave no bitmap (empty when there
// was no image).
ImageBitmap GetClipboardBitmap(BitmapClipboard& clipboard, ErrorText& error);

// Another program's PNG (`length` bytes) as the clipboard's bitmap: 32 bits a pixel, bottom-up,
// blue, green, red and 0xFF, alpha dropped, decoded into the bitmap's own rows. Empty with the
// reason in `error`: the size against the cap (refused from the header, before a pixel is decoded,
// saying so when a file of the picture would open), "the image cannot be read: " and libpng's
// words, or "out of memory".
ImageBitmap ClipboardBitmapFromPng(const uint8_t* bytes, size_t length, ErrorText& error);
