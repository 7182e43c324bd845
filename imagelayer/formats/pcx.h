#pragma once
// PCX files: 1-, 2-, 4- and 8-bit single-plane and 8-bit three-plane images read into a 24-bit
// top-down image; written as version 5 with one plane (1, 4, 8 bits) or three 8-bit planes.

#include "imagelayer/bitmap.h"
#include "base/file_bytes.h"

#include <cstdint>
#include <string>

int ReadPcxImage(const wchar_t* path, ImageBitmap& image, ErrorText& error);
int ReadPcxImageFrom(int fd, const wchar_t* path, ImageBitmap& image, ErrorText& error);
int WritePcxImageTo(int fd, const wchar_t* path, const ImageBitmap& image, ErrorText& error);
std::wstring DescribePcxFile(const wchar_t* path);
std::wstring DescribePcxFileFrom(int fd, const wchar_t* path);

// Writes `length` bytes run-length packed, no run longer than 63. Non-zero on success.
int PcxPackRow(CheckedFileWriter& file, const uint8_t* row, size_t length);
// One run of `count` (1 to 63) bytes `value`. Non-zero on success.
int PcxWriteRun(CheckedFileWriter& file, uint8_t value, int count);
// The next run of the packed stream: a count of 0 to 63. Non-zero on success.
int PcxReadRun(CheckedFileReader& file, uint8_t* value, int* count);
