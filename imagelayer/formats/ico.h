#pragma once
// Windows icon (ICO) files: the reader takes one DIB image of the directory (the largest, or the
// chooser's pick) with its AND mask or alpha as mask; the writer stores images up to 255 x 255
// at 1, 4, 8 or 32 bits per pixel.

#include "imagelayer/bitmap.h"
#include "imagelayer/image_chooser.h"

#include <cstdint>
#include <string>

int ReadIcoImage(ImageChooser* chooser, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask,
                 ErrorText& error, int chooseAutomatically);
int ReadIcoImageFrom(ImageChooser* chooser, int fd, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask,
                     ErrorText& error, int chooseAutomatically);

// One image and an optional mask (empty for none); the caller's bitmaps are not changed.
int WriteIcoImageTo(int fd, const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask,
                    ErrorText& error);
// `count` images with their masks (empty for none). The reduced bitmaps replace the caller's.
int WriteIcoImagesTo(int fd, const wchar_t* path, int count, ImageBitmap* images, MaskBitmap* masks,
                     ErrorText& error);

std::wstring DescribeIcoFile(const wchar_t* path);
std::wstring DescribeIcoFileFrom(int fd, const wchar_t* path);

// Pixel callbacks of the 32-bit icons (see PixelCallback).
int AlphaToMaskPixel(uint32_t* maskPixel, uint32_t imagePixel, void* user);
int StripAlphaPixel(uint32_t* pixel, uint32_t sourcePixel, void* user);
int ClearMaskedPixel(uint32_t* imagePixel, uint32_t maskPixel, void* user);
