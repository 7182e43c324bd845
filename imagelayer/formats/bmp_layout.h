#pragma once
// What the BMP reader learns from a file's headers, validated before anything is allocated.

#include "imagelayer/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Enough for the file header, the largest info header, bit-field masks and a 256-entry table.
inline constexpr size_t kBmpMaxHeadBytes = 14 + 124 + 16 + 256 * 4;

struct BmpLayout {
    int width = 0;
    int height = 0;  // positive; topDown says where row 0 is
    bool topDown = false;
    int bitCount = 0;
    uint32_t compression = BI_RGB;
    ChannelMasks masks{};    // bit fields only
    uint32_t alphaMask = 0;  // bit fields only: where the fourth byte comes from (0: none)
    std::vector<RgbQuad> table;
    size_t stride = 0;       // bytes per row, padded to 4
    size_t pixelOffset = 0;  // where the pixel rows or the RLE stream start
};

enum class BmpCheck { Ok, Invalid, TooLarge };

// Parses `head` (the first min(fileSize, kBmpMaxHeadBytes) bytes of the file). Every count,
// size and offset is checked against the real file length; bfType and bfSize are ignored.
// TooLarge: the pixels would exceed the bitmap size cap.
// An OS/2 2.x info header: 16 to 64 bytes, none of the Windows sizes; it may stop after any field.
bool IsOs2BmpHeader(uint32_t headerSize);

BmpCheck ParseBmpLayout(const uint8_t* head, size_t headSize, uint64_t fileSize, BmpLayout& layout);

inline uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t ReadLe32(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
