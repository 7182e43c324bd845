#include "imagelayer/pixel_pack.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define KOPTRA_PIXEL_PACK_SSSE3 1
#endif

namespace {

uint32_t LoadWord(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void StoreWord(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Four pixels at a time through whole words.
void Unpack24Words(const uint8_t* in, size_t count, uint32_t* out)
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

void Pack24Words(const uint32_t* in, size_t count, uint8_t* out)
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

#ifdef KOPTRA_PIXEL_PACK_SSSE3
// One byte shuffle per four pixels. A 16-byte load of a row spans the four pixels and the next
// 1 1/3, so it is used only while two more pixels follow; a 16-byte store of packed pixels
// writes 4 bytes past them, so likewise, and those bytes are rewritten by the next group.
__attribute__((target("ssse3"))) void Unpack24Shuffle(const uint8_t* in, size_t count, uint32_t* out)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    size_t x = 0;
    for (; x + 6 <= count; x += 4, in += 12)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), spread));
    Unpack24Words(in, count - x, out + x);
}

__attribute__((target("ssse3"))) void Pack24Shuffle(const uint32_t* in, size_t count, uint8_t* out)
{
    const __m128i gather = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    size_t x = 0;
    for (; x + 6 <= count; x += 4, out += 12)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)), gather));
    Pack24Words(in + x, count - x, out);
}

bool HasSsse3()
{
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    return has;
}
#endif

}  // namespace

void Unpack24(const uint8_t* in, size_t count, uint32_t* out)
{
#ifdef KOPTRA_PIXEL_PACK_SSSE3
    if (HasSsse3()) return Unpack24Shuffle(in, count, out);
#endif
    Unpack24Words(in, count, out);
}

void Pack24(const uint32_t* in, size_t count, uint8_t* out)
{
#ifdef KOPTRA_PIXEL_PACK_SSSE3
    if (HasSsse3()) return Pack24Shuffle(in, count, out);
#endif
    Pack24Words(in, count, out);
}
