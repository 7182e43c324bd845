/*
 * Helpers the image codecs share: evenly spread grey colour tables and an 8-bit mask built on
 * them, a view of any bitmap as 24-bit blue-green-red rows, a packed RGBA buffer whose alpha is
 * taken from a mask, and the wording used for write failures and report size lines. BgrRows either
 * points into the source bitmap's own rows or owns a converted copy, so its row pointers are
 * usable only while that source (or the BgrRows itself) lives.
 */
#include "imagelayer/formats/codec_support.h"

#include <new>
#include <utility>

std::vector<RgbQuad> GreyColorTable(int entries)
{
    std::vector<RgbQuad> table(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        // A single entry cannot divide by entries - 1 and is black; with 16 entries, entry 5 is 5
        // * 255 / 15 = 85.
        const int grey = entries > 1 ? i * 255 / (entries - 1) : 0;
        table[static_cast<size_t>(i)] = MakeRgbQuad(grey, grey, grey);
    }
    return table;
}

MaskBitmap CreateGreyMask(int width, int height, bool topDown)
{
    return ImageBitmap::Create(width, height, 8, topDown, GreyColorTable(256));
}

BgrRows::BgrRows(const ImageBitmap& bitmap)
{
    if (bitmap.IsEmpty()) return;
    try {
        const int height = bitmap.Height();
        rows_.resize(static_cast<size_t>(height));
        if (bitmap.BitCount() == 24) {
            // The rows are borrowed from the bitmap, not copied; they stay valid only while the
            // bitmap lives and keeps its pixels.
            for (int y = 0; y < height; ++y) rows_[static_cast<size_t>(y)] = bitmap.Row(y);
            return;
        }
        // Other depths are converted into a buffer this object owns. An empty result means the
        // conversion failed, and the object is left empty.
        converted_ = GetDibBits(bitmap, 24, true);
        if (converted_.empty()) {
            rows_.clear();
            return;
        }
        // The row spacing comes from the buffer size, e.g. 1200 bytes over 10 rows puts rows 120
        // bytes apart.
        const size_t stride = converted_.size() / static_cast<size_t>(height);
        for (int y = 0; y < height; ++y)
            rows_[static_cast<size_t>(y)] = converted_.data() + static_cast<size_t>(y) * stride;
    } catch (const std::bad_alloc&) {
        // Clearing both on allocation failure makes IsEmpty report the failure instead of leaving
        // half-filled rows.
        rows_.clear();
        converted_.clear();
    }
}

std::vector<uint8_t> RgbaPixels(const ImageBitmap& image, const MaskBitmap& mask)
{
    std::vector<uint8_t> pixels;
    if (image.IsEmpty() || mask.Width() != image.Width() || mask.Height() != image.Height()) return pixels;
    try {
        // 32-bit rows carry no padding, so the colour buffer is already in the packed layout.
        pixels = GetDibBits(image, 32, true);
        const std::vector<uint8_t> opacity = GetDibBits(mask, 32, true);
        // Both buffers must be present and match byte for byte, or the stepping below would read
        // past the mask's data.
        if (pixels.empty() || opacity.size() != pixels.size()) return {};
        for (size_t i = 0; i < pixels.size(); i += 4) {
            // Swapping bytes 0 and 2 turns each pixel from blue-green-red order into
            // red-green-blue.
            std::swap(pixels[i], pixels[i + 2]);
            // The alpha is the average of the mask pixel's three channels, e.g. 30, 60, 90 gives
            // 60, and white gives 255.
            pixels[i + 3] = static_cast<uint8_t>((opacity[i] + opacity[i + 1] + opacity[i + 2]) / 3);
        }
    } catch (const std::bad_alloc&) {
        pixels.clear();
    }
    return pixels;
}

bool CloseWrittenFile(CheckedFileWriter& file, const wchar_t* path, ErrorText& error)
{
    if (file.Close()) return true;
    error = WriteFailureText(path, file.Reason());
    return false;
}

std::wstring WriteFailureText(const wchar_t* path, const std::wstring& reason)
{
    // A null path gives an empty name rather than failing.
    return L"error writing " + std::wstring(path ? path : L"") + L": " + reason;
}

std::wstring SizeLine(long long width, long long height)
{
    return L"width x height: " + std::to_wstring(width) + L" x " + std::to_wstring(height) + L"\r\n";
}
