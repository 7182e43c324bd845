#pragma once
// The image layer's front door for files: load any image file with one call, save an image in
// the type its name asks for while an existing file is kept safe, and the file-dialog filters.

#include "imagelayer/bitmap.h"
#include "imagelayer/image_chooser.h"

#include <cstdint>
#include <string>

// Types the file (magic, then extension) and reads it. Returns 1 when an image was produced,
// else 0. `image` and `mask` always end as the load left them (both empty after a failure);
// what they held before is released. A 1-bit mask that is entirely white says nothing and comes
// back empty; a grey mask is always kept. `chooser` and `chooseAutomatically` go to the readers
// that pick one of several images (icons, PSD layers); with chooseAutomatically non-zero the
// chooser may be null. The error text is emptied first and holds the message of a failure.
int LoadImageFile(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error,
                  ImageChooser* chooser = nullptr, int chooseAutomatically = 1);

// SaveImageFileWithMask without a mask.
int SaveImageFile(const wchar_t* path, ImageBitmap& image, ErrorText& error);

// Writes `image` (and `mask`, which may be empty) in the type the extension names. An existing
// file is opened once and written in place through that descriptor, after a copy of it went to
// "<path>.bk<n>" (with its permission bits, synced); the copy is put back when the write fails.
// A folder, FIFO or device, and a file the saver may not both read and write, are refused
// before anything is made. Returns the
// ImageType value written (1..13), or 0. For some types `image` (and for icons `mask`) is
// replaced by its reduced-depth copy before writing.
int SaveImageFileWithMask(const wchar_t* path, ImageBitmap& image, MaskBitmap& mask, ErrorText& error);

// 1 when something (a file or a folder) exists at `path`, else 0.
int FileExists(const wchar_t* path);

// The open (forOpen non-zero) or save filter: "description|patterns|" pairs, ending in "|".
std::wstring GetImageFileFilter(int forOpen);

// A PixelCallback: `user` points at a std::atomic<int> flag that becomes 0 when a pixel is not
// white. Always returns 1.
int TestMaskPixelOpaque(uint32_t* pixel, uint32_t sourcePixel, void* user);
