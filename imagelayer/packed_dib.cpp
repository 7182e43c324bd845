/*
 * Converts between packed DIB blocks and ImageBitmap. DibToBitmap first runs CheckDib, which tests
 * the header against the block length and records in a DibLayout where the table and pixels lie.
 * MakeBitmap then copies table and pixels into a bitmap at the block's depth and, except at 1 bit,
 * converts it to 32 bits through GetDibBits. BitmapToDib writes the header fields byte by byte,
 * then the table or masks, then the rows, and DibCompressionFor picks the compression that keeps a
 * bitmap's masks.
 */
#include "imagelayer/packed_dib.h"

#include "base/checked_size.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

// Byte-wise access keeps the block's little-endian order on any host and needs no alignment.
uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t ReadLe32(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void WriteLe16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void WriteLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

struct DibHeader {
    uint32_t size;
    int32_t width;
    int32_t height;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    uint32_t colorsUsed;
};

// Reads the 40-byte header fields at their fixed offsets; planes and the resolution fields are
// skipped, and CheckDib has confirmed the 40 bytes exist.
DibHeader ParseHeader(const uint8_t* p)
{
    DibHeader h;
    h.size = ReadLe32(p);
    h.width = static_cast<int32_t>(ReadLe32(p + 4));
    h.height = static_cast<int32_t>(ReadLe32(p + 8));
    h.bitCount = ReadLe16(p + 14);
    h.compression = ReadLe32(p + 16);
    h.sizeImage = ReadLe32(p + 20);
    h.colorsUsed = ReadLe32(p + 32);
    return h;
}

// Where the parts of a checked block lie.
struct DibLayout {
    int width = 0;
    int height = 0;  // absolute
    bool topDown = false;
    int bitCount = 0;
    bool bitfields = false;
    size_t tableEntries = 0;  // at 1, 4 and 8 bits
    size_t pixelOffset = 0;
    size_t imageBytes = 0;    // stride * height
    size_t sizeImage = 0;     // biSizeImage, computed when 0
};

bool IsDibDepth(int bitCount)
{
    switch (bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: return true;
    default: return false;
    }
}

// Checks everything the header claims against the block before a byte of it is used.
bool CheckDib(const uint8_t* data, size_t length, DibLayout& layout)
{
    if (!data || length < kDibHeaderSize) return false;
    const DibHeader h = ParseHeader(data);
    // INT32_MIN is refused because negating it for a top-down height would overflow.
    if (h.size != kDibHeaderSize || h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return false;
    if (!IsDibDepth(h.bitCount)) return false;
    const bool bitfields = h.compression == BI_BITFIELDS && (h.bitCount == 16 || h.bitCount == 32);
    if (h.compression != BI_RGB && !bitfields) return false;
    // The 64-bit shift keeps 1 << 32 defined at 32 bits; at 8 bits, more than 256 colours is
    // refused.
    if (uint64_t{h.colorsUsed} > (uint64_t{1} << h.bitCount)) return false;

    layout.width = h.width;
    layout.height = h.height < 0 ? -h.height : h.height;
    layout.topDown = h.height < 0;
    layout.bitCount = h.bitCount;
    layout.bitfields = bitfields;

    size_t stride;
    if (!checked::DibStride(layout.width, layout.bitCount, stride) ||
        !checked::Mul(stride, static_cast<size_t>(layout.height), layout.imageBytes))
        return false;
    // A biSizeImage of 0 takes the computed stride * height.
    layout.sizeImage = h.sizeImage ? h.sizeImage : layout.imageBytes;

    // BI_BITFIELDS puts its three 4-byte masks right after the header.
    size_t offset = kDibHeaderSize + (bitfields ? 12 : 0);
    if (h.bitCount <= 8) {
        // A biClrUsed of 0 means a full table: at 8 bits, 256 entries of 4 bytes, so the pixels
        // begin at 40 + 1024 = 1064.
        layout.tableEntries = h.colorsUsed ? h.colorsUsed : size_t{1} << h.bitCount;
        offset += 4 * layout.tableEntries;
    } else if (h.colorsUsed) {
        // A deep image may carry an optimisation palette; it is skipped only when the block is
        // long enough to hold it together with the pixels.
        size_t extra;
        if (checked::Add(4 * size_t{h.colorsUsed}, layout.sizeImage, extra) && checked::Fits(offset, extra, length))
            offset += 4 * size_t{h.colorsUsed};
    }
    layout.pixelOffset = offset;
    // This last check covers header, table and every pixel row, so later reads stay inside the
    // block.
    return checked::Fits(offset, layout.imageBytes, length);
}

std::vector<RgbQuad> ReadTable(const uint8_t* data, size_t entries)
{
    std::vector<RgbQuad> table(entries);
    // The table starts right after the header because masks (16/32 bits) and a table (up to 8
    // bits) never occur together; each entry's fourth byte is dropped.
    for (size_t i = 0; i < entries; ++i) table[i] = ReadLe32(data + kDibHeaderSize + 4 * i) & 0xFFFFFF;
    return table;
}

ImageBitmap MakeBitmap(const uint8_t* data, const DibLayout& layout)
{
    const std::vector<RgbQuad> table = ReadTable(data, layout.tableEntries);
    // Without bitfields the default masks apply: 5-5-5 at 16 bits, 8-8-8 otherwise.
    ChannelMasks masks = layout.bitCount == 16 ? kMasks555 : kMasks888;
    if (layout.bitfields)
        for (int i = 0; i < 3; ++i) masks[static_cast<size_t>(i)] = ReadLe32(data + kDibHeaderSize + 4 * i);

    ImageBitmap block = ImageBitmap::Create(layout.width, layout.height, layout.bitCount, layout.topDown, table, &masks);
    if (!block) return block;
    const uint8_t* pixels = data + layout.pixelOffset;
    if (layout.bitCount == 1) {
        // A 1-bit block stays a 1-bit bitmap and takes no more than biSizeImage pixel bytes.
        std::memcpy(block.Bits(), pixels, std::min(layout.sizeImage, layout.imageBytes));
        return block;
    }
    std::memcpy(block.Bits(), pixels, layout.imageBytes);

    // Other depths are converted to a bottom-up 32-bit bitmap; a failed conversion gives an empty
    // bitmap.
    ImageBitmap screen = ImageBitmap::Create(layout.width, layout.height, 32, false);
    if (!screen || !GetDibBits(block, 32, false, screen.Bits(), screen.ImageSize())) return ImageBitmap();
    return screen;
}

}  // namespace

ImageBitmap DibToBitmap(const uint8_t* data, size_t length)
{
    ErrorText ignored;
    return DibToBitmap(data, length, ignored);
}

ImageBitmap DibToBitmap(const uint8_t* data, size_t length, ErrorText& error)
{
    DibLayout layout;
    if (!CheckDib(data, length, layout)) {
        error = L"the image is not a valid packed DIB";
        return ImageBitmap();
    }
    ImageBitmap bitmap;
    // An allocation failure is caught so that it reaches the caller as error text rather than an
    // exception.
    try {
        bitmap = MakeBitmap(data, layout);
    } catch (const std::bad_alloc&) {
    }
    if (bitmap) return bitmap;
    // Every depth but 1 bit ends as a 32-bit bitmap.
    error = BeyondBitmapCap(layout.width, layout.height, layout.bitCount == 1 ? 1 : 32);
    // When BeyondBitmapCap gives no text, the failure is reported as out of memory.
    if (error.empty()) error = L"out of memory";
    return ImageBitmap();
}

std::vector<uint8_t> BitmapToDib(const ImageBitmap& bitmap, uint32_t compression)
{
    if (bitmap.IsEmpty()) return {};
    const int depth = bitmap.BitCount();
    const bool bitfields = compression == BI_BITFIELDS;
    // BI_BITFIELDS is taken only at 16 and 32 bits; any other compression gives an empty vector.
    if (compression != BI_RGB && !(bitfields && (depth == 16 || depth == 32))) return {};

    // At 4 bits, for example, 16 entries give a pixel offset of 40 + 64 = 104.
    const size_t entries = depth <= 8 ? size_t{1} << depth : 0;
    const size_t pixelOffset = kDibHeaderSize + 4 * entries + (bitfields ? 12 : 0);
    const size_t imageBytes = bitmap.ImageSize();
    std::vector<uint8_t> dib;
    try {
        // Zero-filled, so missing table entries stay black and unwritten fields such as biClrUsed
        // are 0.
        dib.resize(pixelOffset + imageBytes);
    } catch (const std::bad_alloc&) {
        return {};
    }

    uint8_t* h = dib.data();
    WriteLe32(h, kDibHeaderSize);
    WriteLe32(h + 4, static_cast<uint32_t>(bitmap.Width()));
    // A positive height marks the block as bottom-up.
    WriteLe32(h + 8, static_cast<uint32_t>(bitmap.Height()));
    WriteLe16(h + 12, 1);
    WriteLe16(h + 14, static_cast<uint16_t>(depth));
    WriteLe32(h + 16, compression);
    WriteLe32(h + 20, static_cast<uint32_t>(imageBytes));

    uint8_t* pixels = dib.data() + pixelOffset;
    if (bitfields) {
        for (int i = 0; i < 3; ++i) WriteLe32(h + kDibHeaderSize + 4 * i, bitmap.Masks()[static_cast<size_t>(i)]);
        // The bitmap's own pixel layout, bottom row first.
        for (int y = 0; y < bitmap.Height(); ++y)
            std::memcpy(pixels + static_cast<size_t>(bitmap.Height() - 1 - y) * bitmap.Stride(), bitmap.Row(y), bitmap.Stride());
        return dib;
    }
    const auto& table = bitmap.ColorTable();
    for (size_t i = 0; i < entries && i < table.size(); ++i) WriteLe32(h + kDibHeaderSize + 4 * i, table[i] & 0xFFFFFF);
    // GetDibBits writes bottom-up rows at the bitmap's own depth into the space after the table.
    if (!GetDibBits(bitmap, depth, false, pixels, imageBytes)) return {};
    return dib;
}

uint32_t DibCompressionFor(const ImageBitmap& bitmap)
{
    switch (bitmap.BitCount()) {
    // A 5-6-5 bitmap thus gets BI_BITFIELDS, while a 5-5-5 one fits plain BI_RGB.
    case 16: return bitmap.Masks() == kMasks555 ? BI_RGB : BI_BITFIELDS;
    case 32: return bitmap.Masks() == kMasks888 ? BI_RGB : BI_BITFIELDS;
    default: return BI_RGB;
    }
}
