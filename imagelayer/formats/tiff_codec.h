#pragma once
// TIFF files in and out over libtiff, and the TIFF lines of the information report.

#include "imagelayer/bitmap.h"

#include <string>

// Reads the first image of a TIFF file through the library's RGBA interface: a 24-bit
// bottom-up image and, when any pixel is less than opaque, an 8-bit grey mask of its alpha.
// Returns 1, or 0 with both outputs empty and the library's message (or the reader's own) in
// `error`. The bit depth is not reduced.
int ReadTiffImage(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error);

// Writes an uncompressed TIFF: palette for 1 to 8-bit images, RGB for deeper ones, RGB with
// unassociated alpha (the mask's grey) when a mask is given. Returns 1, or 0.
int WriteTiffImage(const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask, ErrorText& error);

// The report's lines for a TIFF file, each ended by "\r\n".
std::wstring DescribeTiffFile(const wchar_t* path);
