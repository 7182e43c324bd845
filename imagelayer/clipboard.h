#pragma once
// The clipboard as the image layer sees it: a place that holds one packed DIB. The application
// supplies the desktop's clipboard behind this interface, so the layer links no toolkit.

#include "imagelayer/bitmap.h"

#include <cstdint>
#include <vector>

class BitmapClipboard {
public:
    virtual ~BitmapClipboard() = default;
    // Replaces the clipboard's content by the packed DIB `dib`, which the clipboard then owns.
    // False when the clipboard cannot be taken (another program holds it) or refuses the data;
    // the content is then unchanged.
    virtual bool PutDib(std::vector<uint8_t> dib) = 0;
    // A copy of the clipboard's image as a packed DIB; empty when it holds no image or cannot be
    // opened, with the cause in `reason` when there is one to tell (a damaged or too large image).
    virtual std::vector<uint8_t> GetDib(ErrorText& reason) = 0;
};

// Puts `bitmap` on the clipboard as a packed DIB with its own pixels (DibCompressionFor).
// Returns 1 when the clipboard holds the image, else 0 (the clipboard unchanged).
int CopyBitmapToClipboard(BitmapClipboard& clipboard, const ImageBitmap& bitmap);

// The clipboard's image as a new bitmap the caller owns (see DibToBitmap for its form); empty
// when there is no image.
ImageBitmap GetClipboardBitmap(BitmapClipboard& clipboard);
// The same, telling in `error` why an image on the clipboard gave no bitmap (empty when there
// was no image).
ImageBitmap GetClipboardBitmap(BitmapClipboard& clipboard, ErrorText& error);
