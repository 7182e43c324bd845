#pragma once
// Palettised rows to one value per pixel and back: a source row's indices through a table of
// their values, and a result row's bytes (an index into the result's table, or an 8-bit result's
// level) at 1, 4 or 8 bits, the first pixel in the high bits. Each is a short loop over whole
// bytes that the compiler unrolls; a loop that shifts and masks pixel by pixel costs several
// times the rest of a filter.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using ByteMap = std::array<uint8_t, 256>;

// Each byte of a palettised row of `depth` (1, 4 or 8) bits a pixel as the values of its pixels,
// so that a row takes one lookup and one copy a byte of indices.
template <typename T>
class IndexExpansion {
public:
    IndexExpansion() = default;
    // valueOf holds a value for each of the 256 indices.
    IndexExpansion(int depth, const T* valueOf) : perByte_(static_cast<size_t>(8 / depth)), values_(256 * perByte_)
    {
        const unsigned mask = (1u << depth) - 1;
        for (unsigned byte = 0; byte < 256; ++byte)
            for (size_t k = 0; k < perByte_; ++k)
                values_[byte * perByte_ + k] = valueOf[(byte >> (8 - depth * static_cast<int>(k + 1))) & mask];
    }

    // out[x] = the value of pixel x's index, for `width` pixels; padding bits after the last
    // pixel are not read.
    void Row(const uint8_t* indices, size_t width, T* out) const
    {
        switch (perByte_) {
        case 8: RowAt<8>(indices, width, out); break;
        case 2: RowAt<2>(indices, width, out); break;
        default: RowAt<1>(indices, width, out); break;
        }
    }

private:
    template <size_t PerByte>
    void RowAt(const uint8_t* indices, size_t width, T* out) const
    {
        const T* values = values_.data();
        const size_t whole = width / PerByte;
        for (size_t i = 0; i < whole; ++i) std::memcpy(out + i * PerByte, values + indices[i] * PerByte, PerByte * sizeof(T));
        if (width % PerByte != 0)
            std::memcpy(out + whole * PerByte, values + indices[whole] * PerByte, width % PerByte * sizeof(T));
    }

    size_t perByte_ = 1;
    std::vector<T> values_;
};

// `width` bytes, each below 1 << depth, at `depth` (1, 4 or 8) bits a pixel; the bits after the
// last pixel in its byte are zero.
void PackBytes(const uint8_t* bytes, size_t width, int depth, uint8_t* out);
