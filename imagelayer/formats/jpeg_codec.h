#pragma once
// JPEG files in and out over libjpeg, and the JPEG lines of the information report. JPEG holds
// no transparency, so neither entry takes a mask.

#include "imagelayer/bitmap.h"

#include <string>

// Reads greyscale files as 8-bit top-down images with a grey table, RGB/YCbCr and CMYK/YCCK
// files as 24-bit top-down images. Returns 1, or 0 with `image` empty. A library warning (a
// truncated scan, say) leaves its text in `error` and the read still succeeds.
int ReadJpegImage(const wchar_t* path, ImageBitmap& image, ErrorText& error);
int ReadJpegImageFrom(int fd, const wchar_t* path, ImageBitmap& image, ErrorText& error);

// Writes a baseline RGB file at the library's default quality and sampling. Returns 1, or 0.
int WriteJpegImageTo(int fd, const wchar_t* path, const ImageBitmap& image, ErrorText& error);

// The report's lines for a JPEG file, each ended by "\r\n".
std::wstring DescribeJpegFile(const wchar_t* path);
std::wstring DescribeJpegFileFrom(int fd, const wchar_t* path);
