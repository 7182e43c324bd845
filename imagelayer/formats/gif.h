#pragma once
// GIF87a/89a: the reader composites a still file's images (an animation gives its first frame)
// with on-off transparency as a 1-bit mask; the writer stores up to 256 15-bit colours as one
// GIF89a image.

#include "imagelayer/bitmap.h"

#include <cstdint>
#include <string>

class CheckedFileReader;

int ReadGifImage(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error);
int ReadGifImageFrom(int fd, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error);

// comment may be null; when given it is written as a comment extension (UTF-8, at most 255 bytes).
int WriteGifImageTo(int fd, const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask,
                    ErrorText& error, const wchar_t* comment);

std::wstring DescribeGifFile(const wchar_t* path);
std::wstring DescribeGifFileFrom(int fd, const wchar_t* path);

// Decodes one image's data from the file's position into width * height indices, rows in
// picture order `stride` bytes apart. A non-empty error afterwards means the data failed.
void ReadGifImageData(uint8_t* pixels, size_t stride, CheckedFileReader& file, int width, int height,
                      bool interlaced, ErrorText& error);

// Decodes one image's data only to move past it; messages go to error.
void SkipGifImageData(CheckedFileReader& file, ErrorText& error);
