#pragma once
// The desktop clipboard behind the image layer's clipboard interface, and Unicode text.

#include "appcore/data/data_text.h"
#include "imagelayer/clipboard.h"

#include <QClipboard>
#include <QString>

#include <string_view>

class QtBitmapClipboard : public BitmapClipboard {
public:
    bool PutDib(std::vector<uint8_t> dib) override;
    // Another program's image is decoded here straight into the bitmap (PNG by the image layer,
    // other forms by Qt under the bitmap cap rather than its smaller allocation limit); ours is
    // held decoded. The bitmap is the clipboard's: 32 bits a pixel (ClipboardBitmapFromPng).
    ImageBitmap GetBitmap(ErrorText& reason) override;
};

// True once the clipboard's owner has said it offers a picture (CurrentClipboardOffer); never
// waits for the owner.
bool ClipboardHasImage();
// True once the clipboard's owner has said it offers text; never waits for the owner.
bool ClipboardHasText();
// The text of the clipboard or the selection (`mode`) for a paste: another program's read by the
// offer within its bounds, ours from memory. Empty with the reason when there is none to have.
QString PasteText(QClipboard::Mode mode, ErrorText& reason);
// Puts text on the clipboard; false when the clipboard is not available.
bool PutClipboardText(const QString& text);

// A long text for the clipboard gathered from pieces of UTF-8, each whole characters, straight
// into the one QString the clipboard keeps. ASCII pieces, nearly all of them, are widened by
// Qt's vector code, faster than any decoding.
class Utf8PieceText : public TextPieces {
public:
    void Expect(size_t bytes) override;
    void Take(std::string_view piece) override;
    QString Text() { return std::move(text_); }

private:
    QString text_;
};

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
