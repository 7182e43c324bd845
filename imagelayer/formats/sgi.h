#pragma once
// SGI image files: verbatim or run-length encoded, 1 or 2 bytes per sample, grey, RGB and
// RGBA read into a 24-bit bottom-up image (the fourth channel as an 8-bit grey mask);
// written with one byte per sample, RLE for images of at most 8 bits per pixel.

#include "imagelayer/bitmap.h"

#include <cstdint>
#include <string>

int ReadSgiImage(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error);
int ReadSgiImageFrom(int fd, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error);
// `imageName`, when not null, goes into the header's name field as UTF-8 (at most 79 bytes).
// An RLE file whose row data would start past the 32-bit offsets of its row table (4 GiB) is
// refused.
int WriteSgiImageTo(int fd, const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask, ErrorText& error,
                    const wchar_t* imageName);
// WriteSgiImageTo with row data allowed to start only up to `lastRowOffset`, below the format's
// 4 GiB, so the refusal can be reached with a small file.
int WriteSgiImageWithinTo(int fd, const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask,
                          ErrorText& error, const wchar_t* imageName, uint64_t lastRowOffset);
std::wstring DescribeSgiFile(const wchar_t* path);
std::wstring DescribeSgiFileFrom(int fd, const wchar_t* path);

