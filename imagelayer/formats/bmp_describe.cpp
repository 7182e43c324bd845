/*
 * Produces the text report of a BMP's headers. The file header and the info header are read into
 * 54 bytes from a stream on the descriptor, with core and OS/2 headers widened to the 40-byte
 * layout. The report then gives compression, row order, size, depth, resolution and palette counts
 * as "\r\n"-ended lines. DescribeBmpFile hands the path to DescribePictureFile, which supplies the
 * descriptor.
 */
#include "imagelayer/formats/bmp_codec.h"
#include "imagelayer/formats/picture_read.h"
#include "base/file_bytes.h"

#include "base/files/file_access.h"
#include "imagelayer/formats/bmp_layout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const wchar_t* CompressionName(uint32_t compression)
{
    switch (compression) {
    case 0: return L"none";
    case 1: return L"RLE 8bit";
    case 2: return L"RLE 4bit";
    case 3: return L"bit-fields (no compression)";
    case 4: return L"JPEG";
    case 5: return L"PNG";
    default: return L"unknown";
    }
}

// Read as signed, so 0xFFFFFFFF prints as -1.
std::wstring Int(uint32_t field) { return std::to_wstring(static_cast<int32_t>(field)); }

// The 14-byte file header and the info header in the 40-byte layout. A 12-byte core header
// (16-bit sizes) and an OS/2 header of 16 to 64 bytes (fields it leaves out are 0) are widened
// to that layout, as the reader parses them; any other header must fill all 40 bytes.
bool ReadInfoHeader(FILE* file, uint8_t (&h)[54])
{
    const size_t got = std::fread(h, 1, sizeof h, file);
    // 18 bytes hold the file header and the header-size field; fewer leave the size unknown.
    if (got < 18) return false;
    const uint32_t size = ReadLe32(h + 14);
    if (size == 12) {
        // The core header itself needs 14 + 12 = 26 bytes.
        if (got < 26) return false;
        uint8_t core[12];
        std::memcpy(core, h + 14, sizeof core);
        // Zeroed first so compression, resolution and colour counts read as 0.
        std::memset(h + 14, 0, 40);
        // The 16-bit fields land in the low bytes of the 32-bit slots, so a core width of 0x20
        // 0x03 reads as 800.
        std::memcpy(h + 18, core + 4, 2);   // width
        std::memcpy(h + 22, core + 6, 2);   // height
        // Planes and bit count are adjacent 16-bit fields in both layouts, so one copy moves both.
        std::memcpy(h + 26, core + 8, 4);   // planes, bit count
        return true;
    }
    // Any other header must fill all 54 bytes; V4 and V5 fields past 40 bytes are not read.
    if (!IsOs2BmpHeader(size)) return got == sizeof h;
    // Size 16 gives present = 16: 30 bytes are needed, and bytes 30 to 53 are zeroed.
    const size_t present = std::min<size_t>(size, 40);
    if (got < 14 + present) return false;
    std::memset(h + 14 + present, 0, 40 - present);
    return true;
}

}  // namespace

std::wstring DescribeBmpFileFrom(int fd, const wchar_t*)
{
    FilePtr file = ReadStreamOn(fd);
    if (!file) return L"failed to open file\r\n";
    uint8_t h[54];
    if (!ReadInfoHeader(file.get(), h)) return L"error reading file\r\n";
    const int32_t width = static_cast<int32_t>(ReadLe32(h + 18));
    const int32_t height = static_cast<int32_t>(ReadLe32(h + 22));
    const int bitCount = ReadLe16(h + 28);
    const uint32_t xPels = ReadLe32(h + 38), yPels = ReadLe32(h + 42);
    const uint32_t colorsUsed = ReadLe32(h + 46), colorsImportant = ReadLe32(h + 50);

    std::wstring text = L"compression: ";
    text += CompressionName(ReadLe32(h + 30));
    text += L"\r\norder: ";
    text += height >= 0 ? L"bottom-up" : L"top-down";
    text += L"\r\nwidth x height: " + std::to_wstring(width) + L" x " +
            std::to_wstring(std::llabs(static_cast<long long>(height)));
    text += L"\r\nbits per pixel: " + std::to_wstring(bitCount) + L"\r\n";
    if (xPels || yPels) text += L"horz x vert res: " + Int(xPels) + L" x " + Int(yPels) + L"pixels per meter\r\n";
    if (bitCount >= 1 && bitCount <= 8) {
        // A count of 0 means the full table: 4 bits gives 1 << 4 = 16.
        text += L"colors: " + (colorsUsed ? Int(colorsUsed) : std::to_wstring(1 << bitCount)) + L"\r\n\r\n";
        if (colorsImportant) text += L"important colors: " + Int(colorsImportant) + L"\r\n\r\n";
    }
    return text;
}

std::wstring DescribeBmpFile(const wchar_t* path)
{
    return DescribePictureFile(path, [path](int fd) { return DescribeBmpFileFrom(fd, path); });
}
