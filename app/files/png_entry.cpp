#include "app/files/png_entry.h"

#include "imagelayer/checked_size.h"
#include "imagelayer/formats/png_codec.h"

#include <zlib.h>

#include <cstring>

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Palette, text, profiles and whatever else a PNG carries besides its image data.
constexpr uint64_t kOtherChunkBytes = 16 << 20;

uint32_t BigEndian32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Bits per pixel of a colour type and depth the format defines; 0 for any other pair.
int BitsPerPixel(int colorType, int depth)
{
    const bool small = depth == 1 || depth == 2 || depth == 4 || depth == 8;
    const bool large = depth == 8 || depth == 16;
    switch (colorType) {
    case 0: return small || large ? depth : 0;  // grey
    case 2: return large ? 3 * depth : 0;       // truecolour
    case 3: return small ? depth : 0;           // palette
    case 4: return large ? 2 * depth : 0;       // grey and alpha
    case 6: return large ? 4 * depth : 0;       // truecolour and alpha
    default: return 0;
    }
}

// The image data before deflate: rows with a filter byte each, of every Adam7 pass when
// interlaced.
uint64_t FilteredBytes(uint64_t width, uint64_t height, int bitsPerPixel, bool interlaced)
{
    auto rows = [bitsPerPixel](uint64_t w, uint64_t h) { return w && h ? h * (1 + (w * bitsPerPixel + 7) / 8) : 0; };
    if (!interlaced) return rows(width, height);
    // Each pass's first column and row, and its steps.
    static const uint64_t kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    uint64_t total = 0;
    for (const auto& [x0, y0, dx, dy] : kPasses)
        total += rows(width > x0 ? (width - x0 + dx - 1) / dx : 0, height > y0 ? (height - y0 + dy - 1) / dy : 0);
    return total;
}

}  // namespace

PngHead JudgePngHead(const uint8_t* head, size_t size)
{
    if (size < kPngHeadBytes || std::memcmp(head, kSignature, sizeof kSignature) != 0 || BigEndian32(head + 8) != 13 ||
        std::memcmp(head + 12, "IHDR", 4) != 0)
        return {};
    const uint8_t* ihdr = head + 16;
    const uint32_t width = BigEndian32(ihdr), height = BigEndian32(ihdr + 4);
    const int depth = ihdr[8], colorType = ihdr[9];
    const int bitsPerPixel = BitsPerPixel(colorType, depth);
    const bool methodsKnown = ihdr[10] == 0 && ihdr[11] == 0 && ihdr[12] <= 1;  // compression, filter, interlace
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || !bitsPerPixel || !methodsKnown)
        return {};

    size_t stride = 0, bitmapBytes = 0;
    if (!checked::DibStride(width, PngBitmapDepth(colorType, depth), stride) || !checked::Mul(stride, height, bitmapBytes) ||
        bitmapBytes > checked::kMaxBitmapBytes)
        return {PngHead::TooLarge, 0};

    // zlib's bound holds for any stream that falls back to stored blocks; IDAT chunks are
    // allowed 12 bytes of framing for every 768 bytes of data.
    const uint64_t deflated = compressBound(FilteredBytes(width, height, bitsPerPixel, ihdr[12] == 1));
    return {PngHead::Readable, kPngHeadBytes + deflated + deflated / 64 + kOtherChunkBytes};
}
