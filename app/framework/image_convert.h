#pragma once
// The one conversion between the image layer's bitmap and Qt's image.

#include "imagelayer/bitmap.h"

#include <QImage>

// An opaque RGB32 image of the bitmap's pixels; null for an empty bitmap.
QImage ImageBitmapToQImage(const ImageBitmap& bitmap);
// A 24-bit bottom-up bitmap of the image's colours (alpha dropped); empty for a null image.
ImageBitmap QImageToImageBitmap(const QImage& image);
