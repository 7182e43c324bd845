#pragma once
// XBM: a black-and-white image stored as C source (two size defines and an array of bits).

#include "imagelayer/bitmap.h"

#include <cstdint>
#include <string>

// Reads an XBM file (the X11 "char" or the X10 "short" array) into a top-down 1-bit image
// with the table {white, black}. 1 on success; 0 with `image` empty and `error` set.
int ReadXbmImage(const wchar_t* path, ImageBitmap& image, ErrorText& error);
int ReadXbmImageFrom(int fd, const wchar_t* path, ImageBitmap& image, ErrorText& error);

// Writes a 1-bit image as an X11 XBM file, the darker table entry as set bits.
// 1 on success; 0 with `error` set.
int WriteXbmImageTo(int fd, const wchar_t* path, const ImageBitmap& image, ErrorText& error);

// The size, the names in the C source and the array form of an XBM file, one "\r\n" line each.
std::wstring DescribeXbmFile(const wchar_t* path);
std::wstring DescribeXbmFileFrom(int fd, const wchar_t* path);

// The bytes every read so far scanned ahead of its read position in parallel chunks, whether or
// not it then took them: for tests that check each byte is scanned ahead at most once.
uint64_t XbmBytesScannedAhead();
