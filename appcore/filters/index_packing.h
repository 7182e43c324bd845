#pragma once
// Palettised rows to one value per pixel and back: a source row's indices through a table of
// their values, and a result row's bytes (an index into the result's table, or an 8-bit result's
// level) at 1, 4 or 8 bits, the first pixel in the high bits. Each is a short loop over whole
// bytes that the compiler unrolls; a loop that shifts and masks pixel by pixel costs several
// times the rest of a filter.

#include <array>
#include <cstddef>
#include <cstdint>

using ByteMap = std::array<uint8_t, 256>;

// out[x] = valueOf[index x of `indices`], a palettised row of `depth` (1, 4 or 8) bits a pixel,
// a byte of indices at a time. Padding bits after the last pixel are not read.
template <typename T>
void UnpackIndices(const uint8_t* indices, int depth, size_t width, const T* valueOf, T* out);

// bytes[x] = byteOf[index x of `indices`].
inline void IndexBytes(const uint8_t* indices, int depth, size_t width, const ByteMap& byteOf, uint8_t* bytes)
{
    UnpackIndices(indices, depth, width, byteOf.data(), bytes);
}

// `width` bytes, each below 1 << depth, at `depth` (1, 4 or 8) bits a pixel; the bits after the
// last pixel in its byte are zero.
void PackBytes(const uint8_t* bytes, size_t width, int depth, uint8_t* out);

namespace index_packing_detail {

template <int Depth, typename T>
void UnpackIndicesAt(const uint8_t* indices, size_t width, const T* valueOf, T* out)
{
    constexpr size_t kPerByte = 8 / Depth;
    constexpr unsigned kMask = (1u << Depth) - 1;
    auto unpack = [&](unsigned byte, size_t pixels, T* to) {
        for (size_t k = 0; k < pixels; ++k) to[k] = valueOf[(byte >> (8 - Depth * (k + 1))) & kMask];
    };
    const size_t whole = width / kPerByte;
    for (size_t i = 0; i < whole; ++i) unpack(indices[i], kPerByte, out + i * kPerByte);
    if (width % kPerByte != 0) unpack(indices[whole], width % kPerByte, out + whole * kPerByte);
}

}  // namespace index_packing_detail

template <typename T>
void UnpackIndices(const uint8_t* indices, int depth, size_t width, const T* valueOf, T* out)
{
    using namespace index_packing_detail;
    switch (depth) {
    case 1: UnpackIndicesAt<1>(indices, width, valueOf, out); break;
    case 4: UnpackIndicesAt<4>(indices, width, valueOf, out); break;
    default: UnpackIndicesAt<8>(indices, width, valueOf, out); break;
    }
}
