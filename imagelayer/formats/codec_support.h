#pragma once
// Pieces the PNG, JPEG and TIFF codecs share: grey tables, masks, 24-bit rows for the writers,
// the final close of a written file and the size line of the information reports.

#include "imagelayer/bitmap.h"
#include "base/file_bytes.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// A colour table of `entries` greys spread evenly from black to white: entry i = i*255/(entries-1).
std::vector<RgbQuad> GreyColorTable(int entries);

// An 8-bit mask with the 256-entry grey table, all pixels 0 (transparent).
MaskBitmap CreateGreyMask(int width, int height, bool topDown);

// The pixels of a bitmap as 24-bit blue-green-red rows, top row first. A 24-bit bitmap lends
// its own rows; any other depth is converted once.
class BgrRows {
public:
    explicit BgrRows(const ImageBitmap& bitmap);
    bool IsEmpty() const { return rows_.empty(); }
    const std::vector<const uint8_t*>& Rows() const { return rows_; }

private:
    std::vector<uint8_t> converted_;
    std::vector<const uint8_t*> rows_;
};

// Top-down rows of red, green, blue and alpha, 4 * width bytes each with nothing between rows;
// alpha is the mask's grey ((red + green + blue) / 3 of its pixel). Empty when the mask's size
// differs from the image's or memory runs out.
std::vector<uint8_t> RgbaPixels(const ImageBitmap& image, const MaskBitmap& mask);

// Closes a file a writer has finished; what was written stays. A failure here is one no library
// worded: `error` becomes WriteFailureText and the result is false.
bool CloseWrittenFile(CheckedFileWriter& file, const wchar_t* path, ErrorText& error);
// "error writing <path>: <reason>", the words for a failure no library or format worded.
std::wstring WriteFailureText(const wchar_t* path, const std::wstring& reason);

// "width x height: W x H\r\n", the first line of every report.
std::wstring SizeLine(long long width, long long height);

// Runs one step of calls into a C library that reports fatal errors by longjmp to `jump`;
// false when the library jumped out. Steps hold no objects with destructors, so the jump skips
// none, and everything that must outlive a jump lives in the caller's state.
template <typename Step>
bool RunLibraryStep(std::jmp_buf& jump, Step&& step)
{
    if (setjmp(jump)) return false;
    step();
    return true;
}
