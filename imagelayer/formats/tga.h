#pragma once
// Truevision TGA files: colour-mapped, true-colour and grey images, raw or run-length packed,
// read into a 32-bit image with an 8-bit grey mask from 8-bit alpha; written as 8-bit
// colour-mapped (packed when smaller), 24-bit, or 32-bit with the mask as alpha.

#include "imagelayer/bitmap.h"
#include "base/file_bytes.h"

#include <cstdint>
#include <string>
#include <vector>

struct TgaHeader {
    uint8_t idLength = 0;
    uint8_t colorMapType = 0;
    uint8_t imageType = 0;
    uint16_t colorMapFirst = 0;
    uint16_t colorMapLength = 0;
    uint8_t colorMapEntrySize = 0;
    uint16_t xOrigin = 0;
    uint16_t yOrigin = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t pixelDepth = 0;
    uint8_t descriptor = 0;  // bit 4: columns right to left, bit 5: rows from the top
};

// The 18-byte header at the reader's position; false when the file ends inside it.
bool ReadTgaHeader(CheckedFileReader& file, TgaHeader& header);

int ReadTgaImage(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error);
int ReadTgaImageFrom(int fd, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error);
int WriteTgaImageTo(int fd, const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask, ErrorText& error);
std::wstring DescribeTgaFile(const wchar_t* path);
std::wstring DescribeTgaFileFrom(int fd, const wchar_t* path);

// Packs an 8-bit index block of rows of `rowLength` bytes into TGA run-length packets, none of
// which crosses a row end. Returns false when the packed form would not be clearly smaller
// (fewer than n - 129 bytes before any packet), true with `out` holding the complete packed
// block otherwise.
bool PackTgaIndices(const uint8_t* block, size_t n, size_t rowLength, std::vector<uint8_t>& out);
