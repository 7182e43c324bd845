/*
 * Builds the Image Info text from the bitmap's width, height, pixel format and data size.
 */
#include "appcore/image/image_info_text.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

std::wstring FormatName(const ImageBitmap& image)
{
    switch (image.BitCount()) {
    case 1: return L"monochrome";
    case 2: case 4: case 8: {
        // A 2-bit image is labelled with 4 entries.
        const std::wstring count = image.BitCount() == 4 ? L"16 " : image.BitCount() == 8 ? L"256 " : L"4 ";
        // The whole table of 2^depth entries counts; entries the bitmap lacks read as black.
        const auto& table = image.ColorTable();
        // std::all_of is true for an empty table, so a table with no entries reads as gray scales.
        const bool grey = std::all_of(table.begin(), table.end(), [](RgbQuad q) {
            return QuadRed(q) == QuadGreen(q) && QuadGreen(q) == QuadBlue(q);
        });
        return count + (grey ? L"gray scales" : L"colors");
    }
    case 16: return L"16 bit color";
    case 24: return L"24 bit color";
    case 32: return L"32 bit color";
    default: return L"unknown";
    }
}

std::wstring SizeText(uint64_t size)
{
    // Above 5 MB the size is shown in MB as the whole part plus one; for example, 6,000,000 bytes
    // gives 5 + 1 = 6 MB.
    if (size > 5242880) return std::to_wstring((size >> 20) + 1) + L" MB\r\n";
    if (size > 5120) return std::to_wstring((size >> 10) + 1) + L" kB\r\n";
    return std::to_wstring(size) + L" bytes\r\n";
}

}  // namespace

std::wstring ImageInfoText(const ImageBitmap& image)
{
    std::wstring text = L"Width: " + std::to_wstring(image.Width()) + L" pixels\r\nHeight " +
                        std::to_wstring(image.Height()) + L" pixels\r\nFormat: " + FormatName(image);
    // This counts only the pixel rows, stride times height, including each row's padding.
    const uint64_t size = static_cast<uint64_t>(image.Stride()) * static_cast<uint64_t>(image.Height());
    return text + L"\r\nSize: " + SizeText(size);
}
