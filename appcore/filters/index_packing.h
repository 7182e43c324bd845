#pragma once
// The two steps of packing a result row: first one byte per pixel (an index into the result's
// table, or an 8-bit result's level), then those bytes at 1, 4 or 8 bits, the first pixel in the
// high bits. Each is a short loop over whole bytes that the compiler unrolls and widens; a loop
// that packs pixel by pixel through a lookup costs several times the rest of a filter.

#include <array>
#include <cstddef>
#include <cstdint>

using ByteMap = std::array<uint8_t, 256>;

// bytes[x] = byteOf[index x of `indices`], a palettised row of `depth` (1, 4 or 8) bits a pixel.
// Padding bits after the last pixel are not read.
void IndexBytes(const uint8_t* indices, int depth, size_t width, const ByteMap& byteOf, uint8_t* bytes);

// `width` bytes, each below 1 << depth, at `depth` (1, 4 or 8) bits a pixel; the bits after the
// last pixel in its byte are zero.
void PackBytes(const uint8_t* bytes, size_t width, int depth, uint8_t* out);
