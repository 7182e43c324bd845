#pragma once
// Overflow-checked size arithmetic. Every buffer size derived from a file or a caller goes
// through these, so a hostile header can never wrap a size into a small allocation.

#include <cstddef>
#include <cstdint>
#include <limits>

namespace checked {

// Largest pixel buffer a bitmap may own: 2^31 - 1 bytes. The fuzz build lowers it, so that
// hostile sizes fail within the fuzzer's memory limit.
#ifndef KOPTRA_MAX_BITMAP_BYTES
#define KOPTRA_MAX_BITMAP_BYTES 0x7FFFFFFF
#endif
inline constexpr size_t kMaxBitmapBytes = KOPTRA_MAX_BITMAP_BYTES;

inline bool Mul(size_t a, size_t b, size_t& out)
{
    return !__builtin_mul_overflow(a, b, &out);
}

inline bool Add(size_t a, size_t b, size_t& out)
{
    return !__builtin_add_overflow(a, b, &out);
}

inline bool Mul3(size_t a, size_t b, size_t c, size_t& out)
{
    size_t ab;
    return Mul(a, b, ab) && Mul(ab, c, out);
}

// Bytes in one DIB row: width * bitCount bits rounded up to whole 32-bit words.
// Returns false when the width or depth is not positive or the row would overflow.
inline bool DibStride(long long width, int bitCount, size_t& stride)
{
    if (width <= 0 || bitCount <= 0) return false;
    size_t bits;
    if (!Mul(static_cast<size_t>(width), static_cast<size_t>(bitCount), bits)) return false;
    if (bits > std::numeric_limits<size_t>::max() - 31) return false;
    stride = ((bits + 31) / 32) * 4;
    return true;
}

// True when `len` bytes starting at `off` lie inside a block of `size` bytes; written so it
// cannot wrap.
inline bool Fits(size_t off, size_t len, size_t size)
{
    return off <= size && len <= size - off;
}

}  // namespace checked
