#pragma once
// Moving pixels between 24-bit rows (blue, green, red bytes) and 32-bit values (blue in bits
// 0-7, green 8-15, red 16-23), four pixels at a time through whole 32-bit words. Neither touches
// a byte outside the `count` pixels it is given.

#include <cstddef>
#include <cstdint>
#include <cstring>

inline uint32_t LoadWord(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void StoreWord(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// 24-bit pixels to 32-bit values with a zero top byte.
inline void Unpack24(const uint8_t* in, size_t count, uint32_t* out)
{
    size_t x = 0;
    for (; x + 4 <= count; x += 4, in += 12) {
        const uint32_t a = LoadWord(in), b = LoadWord(in + 4), c = LoadWord(in + 8);
        out[x] = a & 0xFFFFFF;
        out[x + 1] = (a >> 24 | b << 8) & 0xFFFFFF;
        out[x + 2] = (b >> 16 | c << 16) & 0xFFFFFF;
        out[x + 3] = c >> 8;
    }
    for (; x < count; ++x, in += 3) out[x] = uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16;
}

// 32-bit values to 24-bit pixels; the top byte of each value is dropped.
inline void Pack24(const uint32_t* in, size_t count, uint8_t* out)
{
    size_t x = 0;
    for (; x + 4 <= count; x += 4, out += 12) {
        const uint32_t p0 = in[x] & 0xFFFFFF, p1 = in[x + 1] & 0xFFFFFF, p2 = in[x + 2] & 0xFFFFFF, p3 = in[x + 3];
        StoreWord(out, p0 | p1 << 24);
        StoreWord(out + 4, p1 >> 8 | p2 << 16);
        StoreWord(out + 8, p2 >> 16 | p3 << 8);
    }
    for (; x < count; ++x, out += 3) {
        out[0] = static_cast<uint8_t>(in[x]);
        out[1] = static_cast<uint8_t>(in[x] >> 8);
        out[2] = static_cast<uint8_t>(in[x] >> 16);
    }
}
