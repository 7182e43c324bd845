#pragma once
// Moving pixels between 24-bit rows (blue, green, red bytes) and 32-bit values (blue in bits
// 0-7, green 8-15, red 16-23): the row kernels of the per-pixel map and of 24/32-bit reads.
// Neither touches a byte outside the `count` pixels it is given.

#include <cstddef>
#include <cstdint>

// 24-bit pixels to 32-bit values with a zero top byte.
void Unpack24(const uint8_t* in, size_t count, uint32_t* out);

// 32-bit values to 24-bit pixels; the top byte of each value is dropped.
void Pack24(const uint32_t* in, size_t count, uint8_t* out);
