#pragma once
// PNG files in and out over libpng, and the PNG lines of the information report.

#include "imagelayer/bitmap.h"

#include <cstdint>
#include <string>

// Reads a PNG file. Returns 2 for files with an alpha channel (grey or truecolour with alpha),
// 1 for the others, 0 on failure with both outputs empty. The mask carries the file's alpha,
// palette transparency or colour key; image and mask leave reduced by MinimizeBitDepth.
int ReadPngImage(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error);
int ReadPngImageFrom(int fd, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error);

// The depth of the image ReadPngImage makes for a file of this IHDR colour type and bit depth
// (before MinimizeBitDepth): the file's depth for grey and palette files (2 bits become 8, 16
// become 8), 24 for colour.
int PngBitmapDepth(int colorType, int fileDepth);

// Writes an 8-bit palette PNG for 1/4/8-bit images, truecolour for deeper ones, and truecolour
// with alpha (the mask's grey level) when a mask is given. Returns 1, or 0 on failure.
int WritePngImageTo(int fd, const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask, ErrorText& error);

// The report's lines for a PNG file, each ended by "\r\n".
std::wstring DescribePngFile(const wchar_t* path);
std::wstring DescribePngFileFrom(int fd, const wchar_t* path);

// The colour-key pass: clears the mask pixel (to transparent) when the image pixel equals the
// key that `user` points at (a uint32_t packed 0x00RRGGBB). Returns 1 when it cleared.
int ClearKeyedMaskPixel(uint32_t* pixel, uint32_t sourcePixel, void* user);

// ReadPngImage without its final MinimizeBitDepth: the bitmaps exactly as the file's shape
// makes them (the colour-key mask has already passed through ForEachPixel).
int DecodePngImage(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error);
int DecodePngImageFrom(int fd, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error);
