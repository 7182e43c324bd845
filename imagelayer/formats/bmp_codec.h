#pragma once
// Windows bitmap files: our own decoder for every common variant, a writer of the plain
// 40-byte-header layout, and the describer of the information report. A BMP carries no
// transparency, so neither entry takes a mask.

#include "imagelayer/bitmap.h"

#include <string>

// Reads core (12-byte), OS/2 2.x, 40/52/56-byte, V4 and V5 headers; uncompressed 1/4/8/16/24/32
// bits, RLE8, RLE4 and bit fields at 16 and 32 bits. Rows keep the file's order. Returns 1 with
// the bitmap, or 0 with `image` empty and a message in `error`.
int ReadBmpImage(const wchar_t* path, ImageBitmap& image, ErrorText& error);
int ReadBmpImageFrom(int fd, const wchar_t* path, ImageBitmap& image, ErrorText& error);

// Writes a 14-byte file header, a 40-byte info header, the full colour table at 1/4/8 bits and
// the rows bottom-up at the bitmap's own depth, uncompressed; 16 and 32 bits with other masks
// than 5-5-5 and 8-8-8 as bit fields with those masks (DibCompressionFor). Returns 1, or 0 with
// a message.
int WriteBmpImageTo(int fd, const wchar_t* path, const ImageBitmap& image, ErrorText& error);

// The header fields as "\r\n"-ended lines; problems become text.
std::wstring DescribeBmpFile(const wchar_t* path);
std::wstring DescribeBmpFileFrom(int fd, const wchar_t* path);
