#pragma once
// The desktop clipboard behind the image layer's clipboard interface, and Unicode text.

#include "imagelayer/clipboard.h"

#include <QString>

class QtBitmapClipboard : public BitmapClipboard {
public:
    bool PutDib(std::vector<uint8_t> dib) override;
    // Another program's image is decoded here straight into the bitmap (PNG by the image layer,
    // other forms by Qt under the bitmap cap rather than its smaller allocation limit); ours is
    // held decoded. The bitmap is the clipboard's: 32 bits a pixel (ClipboardBitmapFromPng).
    ImageBitmap GetBitmap(ErrorText& reason) override;
};

// True while the clipboard offers an image.
bool ClipboardHasImage();
// Puts text on the clipboard; false when the clipboard is not available.
bool PutClipboardText(const QString& text);

// Where the program puts text: the desktop clipboard unless a test installed another, for
// example one that refuses as a clipboard held by another program does.
class TextClipboard {
public:
    virtual ~TextClipboard() = default;
    // False, with the clipboard unchanged, when it cannot be taken.
    virtual bool PutText(const QString& text) = 0;
};
TextClipboard& ClipboardForText();
// Installs `clipboard` (not owned; null restores the desktop clipboard).
void SetTextClipboard(TextClipboard* clipboard);
