#pragma once
// The desktop clipboard behind the image layer's clipboard interface, and Unicode text.

#include "imagelayer/clipboard.h"

#include <QString>

class QtBitmapClipboard : public BitmapClipboard {
public:
    bool PutDib(std::vector<uint8_t> dib) override;
    std::vector<uint8_t> GetDib() override;
};

// True while the clipboard offers an image.
bool ClipboardHasImage();
// Puts text on the clipboard; false when the clipboard is not available.
bool PutClipboardText(const QString& text);
