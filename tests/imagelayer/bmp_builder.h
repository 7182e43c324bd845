/*
 * Serialises a BmpSpec into BMP file bytes, with PutLe supplying every little-endian field.
 * BuildBmp writes the info header in core or extended layout, followed by the masks and the table.
 * It then puts the 14-byte file header in front. Fields are written exactly as given, so tests can
 * describe broken files as easily as valid ones.
 */
#pragma once
// Builds BMP files byte by byte, so tests can make every header variant and every fault.

#include "imagelayer/bitmap.h"

#include <cstdint>
#include <optional>
#include <vector>

// Every field is copied into the file unchecked; offBits, when set, replaces the computed pixel
// offset.
struct BmpSpec {
    uint32_t headerSize = 40;   // 12 writes the core layout (16-bit sizes, 3-byte table entries)
    int32_t width = 2;
    int32_t height = 2;
    uint16_t bitCount = 24;
    uint32_t compression = BI_RGB;
    uint32_t colorsUsed = 0;
    uint32_t colorsImportant = 0;
    int32_t xPels = 0;
    int32_t yPels = 0;
    std::vector<uint32_t> masks;        // inside a 52/56/108/124 header, else behind a 40-byte one
    std::vector<RgbQuad> table;
    std::vector<uint8_t> pixels;
    std::optional<uint32_t> offBits;    // default: right behind the table
};

inline void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    // Writes the low bytes of value, least significant first; any higher bytes are dropped.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline std::vector<uint8_t> BuildBmp(const BmpSpec& s)
{
    std::vector<uint8_t> info;
    if (s.headerSize == 12) {
        PutLe(info, 12, 4);
        PutLe(info, static_cast<uint32_t>(s.width), 2);
        PutLe(info, static_cast<uint32_t>(s.height), 2);
        PutLe(info, 1, 2);
        PutLe(info, s.bitCount, 2);
    } else {
        PutLe(info, s.headerSize, 4);
        PutLe(info, static_cast<uint32_t>(s.width), 4);
        PutLe(info, static_cast<uint32_t>(s.height), 4);
        PutLe(info, 1, 2);
        PutLe(info, s.bitCount, 2);
        PutLe(info, s.compression, 4);
        PutLe(info, static_cast<uint32_t>(s.pixels.size()), 4);
        PutLe(info, static_cast<uint32_t>(s.xPels), 4);
        PutLe(info, static_cast<uint32_t>(s.yPels), 4);
        PutLe(info, s.colorsUsed, 4);
        PutLe(info, s.colorsImportant, 4);
        if (s.headerSize > 40)
            for (uint32_t m : s.masks) PutLe(info, m, 4);
        // Masks sit inside headers over 40 bytes. The resize then cuts a 16-byte header off after
        // the bit count, or zero-fills the rest of a 124-byte one.
        info.resize(s.headerSize, 0);  // a shorter header simply stops early
    }
    if (s.headerSize == 40)
        for (uint32_t m : s.masks) PutLe(info, m, 4);
    for (RgbQuad q : s.table) PutLe(info, q, s.headerSize == 12 ? 3 : 4);

    std::vector<uint8_t> file = {'B', 'M'};
    const uint32_t offBits = s.offBits.value_or(static_cast<uint32_t>(14 + info.size()));
    PutLe(file, static_cast<uint32_t>(14 + info.size() + s.pixels.size()), 4);
    PutLe(file, 0, 4);
    PutLe(file, offBits, 4);
    file.insert(file.end(), info.begin(), info.end());
    // Filler bytes of 0xEE push the pixels out to a larger offset. A smaller offset, such as 0 or
    // 20, still leaves the pixels right after the table.
    if (offBits > file.size()) file.resize(offBits, 0xEE);
    file.insert(file.end(), s.pixels.begin(), s.pixels.end());
    return file;
}
