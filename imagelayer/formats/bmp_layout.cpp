#include "imagelayer/formats/bmp_layout.h"

#include "base/checked_size.h"

#include <bit>
#include <climits>

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr uint32_t kCoreHeader = 12;
constexpr uint32_t kInfoHeader = 40;

bool IsWindowsHeader(uint32_t size)
{
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// OS/2 2.x headers may stop after any field from 16 bytes on; the fields they leave out are 0.
bool IsOs2Header(uint32_t size)
{
    return size >= 16 && size <= 64 && !IsWindowsHeader(size);
}

bool IsContiguous(uint32_t mask)
{
    const uint32_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

// Colour masks must each be a non-empty run of bits, fit the pixel and not overlap; an alpha
// mask, when present, must follow the same rules.
bool MasksAreValid(const ChannelMasks& masks, uint32_t alpha, int bitCount)
{
    const uint32_t limit = bitCount == 16 ? 0xFFFFu : 0xFFFFFFFFu;
    uint32_t used = 0;
    auto take = [&](uint32_t mask) {
        if (mask == 0 || (mask & ~limit) || (mask & used) || !IsContiguous(mask)) return false;
        used |= mask;
        return true;
    };
    return take(masks[0]) && take(masks[1]) && take(masks[2]) && (alpha == 0 || take(alpha));
}

bool DepthFitsCompression(int bitCount, uint32_t compression, bool topDown)
{
    switch (compression) {
    case BI_RGB:
        return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 ||
               bitCount == 24 || bitCount == 32;
    case BI_RLE8: return bitCount == 8 && !topDown;  // a compressed bitmap cannot be top-down
    case BI_RLE4: return bitCount == 4 && !topDown;
    case BI_BITFIELDS: return bitCount == 16 || bitCount == 32;
    default: return false;
    }
}

}  // namespace

bool IsOs2BmpHeader(uint32_t headerSize)
{
    return IsOs2Header(headerSize);
}

BmpCheck ParseBmpLayout(const uint8_t* head, size_t headSize, uint64_t fileSize, BmpLayout& layout)
{
    layout = BmpLayout();
    if (headSize < kFileHeaderBytes + 4) return BmpCheck::Invalid;
    const uint32_t offBits = ReadLe32(head + 10);
    const uint32_t headerSize = ReadLe32(head + kFileHeaderBytes);
    const bool core = headerSize == kCoreHeader;
    if (!core && !IsWindowsHeader(headerSize) && !IsOs2Header(headerSize)) return BmpCheck::Invalid;
    if (!checked::Fits(kFileHeaderBytes, headerSize, headSize)) return BmpCheck::Invalid;

    const uint8_t* info = head + kFileHeaderBytes;
    // A field the header is too short to hold reads as 0.
    auto field32 = [&](uint32_t offset) { return offset + 4 <= headerSize ? ReadLe32(info + offset) : 0u; };

    long long width, height;
    uint32_t colorsUsed = 0;
    if (core) {
        width = ReadLe16(info + 4);
        height = ReadLe16(info + 6);
        layout.bitCount = ReadLe16(info + 10);
    } else {
        width = static_cast<int32_t>(ReadLe32(info + 4));
        height = static_cast<int32_t>(ReadLe32(info + 8));
        layout.bitCount = ReadLe16(info + 14);
        layout.compression = field32(16);
        colorsUsed = field32(32);
        // OS/2 uses 3 and 4 for Huffman and 24-bit RLE, which are not read.
        if (IsOs2Header(headerSize) && layout.compression > BI_RLE4) return BmpCheck::Invalid;
    }
    if (width <= 0 || height == 0 || height == INT_MIN) return BmpCheck::Invalid;
    layout.width = static_cast<int>(width);
    layout.topDown = height < 0;
    layout.height = static_cast<int>(height < 0 ? -height : height);
    if (!DepthFitsCompression(layout.bitCount, layout.compression, layout.topDown)) return BmpCheck::Invalid;
    if (colorsUsed > 256) return BmpCheck::Invalid;

    size_t tableOffset = kFileHeaderBytes + headerSize;
    if (layout.compression == BI_BITFIELDS) {
        const uint8_t* maskBytes = info + kInfoHeader;
        if (headerSize == kInfoHeader) {
            // The plain 40-byte header keeps its three masks right behind it.
            if (!checked::Fits(tableOffset, 12, headSize)) return BmpCheck::Invalid;
            tableOffset += 12;
        }
        layout.masks = {ReadLe32(maskBytes), ReadLe32(maskBytes + 4), ReadLe32(maskBytes + 8)};
        layout.alphaMask = headerSize >= 56 ? ReadLe32(maskBytes + 12) : 0;
        if (!MasksAreValid(layout.masks, layout.alphaMask, layout.bitCount)) return BmpCheck::Invalid;
    }

    const size_t entrySize = core ? 3 : 4;
    const size_t fullTable = layout.bitCount <= 8 ? size_t{1} << layout.bitCount : 0;
    const size_t entries = core ? fullTable : (colorsUsed ? colorsUsed : fullTable);
    if (!checked::Fits(tableOffset, entries * entrySize, headSize)) return BmpCheck::Invalid;
    // Indices cannot reach entries beyond 2^depth; those are skipped.
    const size_t kept = entries < fullTable ? entries : fullTable;
    layout.table.reserve(kept);
    for (size_t i = 0; i < kept; ++i) {
        const uint8_t* e = head + tableOffset + i * entrySize;
        layout.table.push_back(MakeRgbQuad(e[2], e[1], e[0]));
    }

    const size_t afterTable = tableOffset + entries * entrySize;
    if (offBits > fileSize) return BmpCheck::Invalid;
    // An offset of 0 or one that points into the headers or the table means "right after the table".
    layout.pixelOffset = offBits < afterTable ? afterTable : offBits;

    size_t pixelBytes;
    if (!checked::DibStride(layout.width, layout.bitCount, layout.stride) ||
        !checked::Mul(layout.stride, static_cast<size_t>(layout.height), pixelBytes) ||
        pixelBytes > checked::kMaxBitmapBytes)
        return BmpCheck::TooLarge;
    // Uncompressed rows must all be in the file; an RLE stream is bounded by the file as it is.
    const bool compressed = layout.compression == BI_RLE8 || layout.compression == BI_RLE4;
    if (!compressed && !checked::Fits(layout.pixelOffset, pixelBytes, fileSize)) return BmpCheck::Invalid;
    return BmpCheck::Ok;
}
