#pragma once
// XPM: a colour image stored as a C array of strings (values, colour table, pixel rows).

#include "imagelayer/bitmap.h"

#include <string>
#include <vector>

// The colour value of the transparent colour "None".
constexpr int XpmNoneColor = static_cast<int>(0xFF000000u);

// Reads an XPM file into an image reduced by MinimizeBitDepth, and a 1-bit mask
// {white, black} when the file defines "None". 1 on success; 0 with both empty and `error` set.
int ReadXpmImage(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error);
int ReadXpmImageFrom(int fd, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error);

// Writes an image of at most 8464 colours at 5 bits per channel (8463 with transparency) as
// XPM; `mask` may be empty and otherwise holds only black and white. 1 on success; 0 with
// `error` set.
int WriteXpmImageTo(int fd, const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask, ErrorText& error);

// The array name, size, colour count and code width of an XPM file, one "\r\n" line each.
std::wstring DescribeXpmFile(const wchar_t* path);
std::wstring DescribeXpmFileFrom(int fd, const wchar_t* path);

// A colour value: 0x00RRGGBB, XpmNoneColor, or 0 (black) for what is not understood.
// `interpreted`, when given, is 1 for a "#" value or one of the known names, else 0.
int ParseXpmColor(const char* text, int* interpreted = nullptr);

// The pixel code of colour `index`: two characters when charsPerPixel is 2, else one.
std::string XpmPixelCode(int charsPerPixel, int index);

// What the reader collects before the rows: the colour definitions in file order. The rows
// decode into the result as they are read.
struct XpmColorEntry {
    int color = 0;
    std::string code;
};
struct XpmLists {
    std::vector<XpmColorEntry> colors;
};

// Empties the lists and gives their memory back.
void FreeXpmLists(XpmLists& lists);
