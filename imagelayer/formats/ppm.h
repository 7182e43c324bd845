#pragma once
// Portable pixmap files: P3 (text) and P6 (binary) read into a 32-bit top-down image;
// images written as P6 with a maximum value of 255.

#include "imagelayer/bitmap.h"
#include "base/file_bytes.h"

#include <string>

int ReadPpmImage(const wchar_t* path, ImageBitmap& image, ErrorText& error);
int ReadPpmImageFrom(int fd, const wchar_t* path, ImageBitmap& image, ErrorText& error);
// `comment`, when not null, is written as a UTF-8 comment line behind the magic.
int WritePpmImageTo(int fd, const wchar_t* path, const ImageBitmap& image, ErrorText& error, const wchar_t* comment);
std::wstring DescribePpmFile(const wchar_t* path);
std::wstring DescribePpmFileFrom(int fd, const wchar_t* path);

// The next byte that is neither white space (0-32) nor inside a "#" comment; 0 at the end of
// the file.
int SkipPpmSpace(CheckedFileReader& file);
// The token that starts with `first` and runs up to the next white-space byte, which is stored
// in `*terminator` (-1 when the file ended the token). Empty when the token is longer than
// kMaxPpmToken bytes.
std::string ReadPpmToken(int first, CheckedFileReader& file, int* terminator);
// One text sample scaled to 0..255, or -1 when there is no number, it is negative or it is
// above `maxValue`.
int ReadPpmNumber(CheckedFileReader& file, int maxValue);

inline constexpr size_t kMaxPpmToken = 64;
