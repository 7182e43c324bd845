#pragma once
// TIFF files in and out over libtiff, and the TIFF lines of the information report.

#include "imagelayer/bitmap.h"

#include <cstddef>
#include <functional>
#include <string>

// Reads the first image of a TIFF file through the library's RGBA interface: a 24-bit
// bottom-up image and, when any pixel is less than opaque, an 8-bit grey mask of its alpha.
// Returns 1, or 0 with both outputs empty and the library's message (or the reader's own) in
// `error`. The bit depth is not reduced.
int ReadTiffImage(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error);
// The same from the open `fd`, which the read borrows (codec_types.h); `path` names it in messages.
int ReadTiffImageFrom(int fd, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error);

// The bytes of decoded rows a read holds at once, whatever the file's strips: the rows' samples
// and their RGBA conversion. Tiles decode only whole, so there a band is at least one tile; so
// is a strip where the library alone can decode it (YCbCr in blocks under old-style JPEG, or in
// strips of no whole number of blocks).
inline constexpr size_t kTiffBandBytes = size_t{4} << 20;

// ReadTiffImage with bands of `bandBytes`; `held` gets the bytes of the band buffers it used.
// For tests.
int ReadTiffImageInBands(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error, size_t bandBytes,
                         size_t& held);

int ReadTiffImageInBandsFrom(int fd, const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error,
                             size_t bandBytes, size_t& held);

// For tests: `hook` runs in every read with `band` 0 once the file is open and its first handle
// made, before any other handle on it, and with `band` n once the n-th band is in the bitmap;
// an empty hook ends that.
void SetTiffReadHook(std::function<void(int band)> hook);

// Writes an uncompressed TIFF: palette for 1 to 8-bit images, RGB for deeper ones, RGB with
// unassociated alpha (the mask's grey) when a mask is given. Returns 1, or 0.
int WriteTiffImageTo(int fd, const wchar_t* path, const ImageBitmap& image, const MaskBitmap& mask, ErrorText& error);

// The report's lines for a TIFF file, each ended by "\r\n".
std::wstring DescribeTiffFile(const wchar_t* path);
std::wstring DescribeTiffFileFrom(int fd, const wchar_t* path);
