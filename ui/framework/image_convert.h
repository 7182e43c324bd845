#pragma once
// The one conversion between the image layer's bitmap and Qt's image.

#include "imagelayer/bitmap.h"

#include <QImage>

// An opaque RGB32 image of the bitmap's pixels; null for an empty bitmap.
QImage ImageBitmapToQImage(const ImageBitmap& bitmap);
// The same for one area of the bitmap (pixels from the top), read from its own rows: the
// pixels ImageBitmapToQImage gives there, without a copy of the rest. Null for an empty area.
QImage BitmapAreaToQImage(const ImageBitmap& bitmap, const QRect& area);
// The bitmap's rows as a QImage that shares them, in memory order (a bottom-up bitmap comes out
// upside down): 1-bit as Mono and 8-bit as Indexed8 with the table, 16-bit 5-5-5 and 5-6-5,
// 24-bit as BGR888, 32-bit 8-8-8 when every fourth byte is 0xFF. Null for any other form and for
// an empty bitmap. Valid only while the bitmap keeps its pixels.
QImage WrapBitmapRows(const ImageBitmap& bitmap);
// The whole image as a window shows it: its own rows wrapped where Qt can show them as they are
// (`flipped` then tells whether they run bottom-up), else a top-down converted copy (`converted`).
// The window itself shows the bitmap through BitmapDisplay, which never converts all of it; this
// is the reference of the pixels it shows.
QImage DisplayImage(const ImageBitmap& bitmap, bool& flipped, bool& converted);
// The clipboard's bitmap of the image's colours: 32 bits a pixel, bottom-up, fourth byte 0xFF
// (alpha dropped), as ClipboardBitmapFromPng makes it. Anything but RGB32 is converted a strip of
// rows at a time, so only the image and the bitmap are ever held. Empty for a null image and when
// memory runs out.
ImageBitmap QImageToClipboardBitmap(const QImage& image);
