#include "imagelayer/formats/row_kernels.h"

#include "base/target_clones.h"

#include <algorithm>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "RgbQuad bytes are blue, green, red in memory");

// The interleave runs as byte shuffles where the processor has AVX2 (chosen at load time). The
// clones stay inside this file behind the exported functions: clang 14 gives the dispatcher of
// cloned functions a symbol of its own (".ifunc"), so other files could not call it by its
// name.
#define KERNEL_CLONES TARGET_CLONES("avx2", "default")

namespace {

KERNEL_CLONES void InterleaveRow(const uint8_t* red, const uint8_t* green, const uint8_t* blue, uint8_t* bgr,
                                 size_t width)
{
    for (size_t x = 0; x < width; ++x, bgr += 3) {
        bgr[0] = blue[x];
        bgr[1] = green[x];
        bgr[2] = red[x];
    }
}

KERNEL_CLONES void SwapRedBlueRow(const uint8_t* __restrict rgb, uint8_t* __restrict bgr, size_t width)
{
    for (size_t x = 0; x < width; ++x) {
        bgr[3 * x] = rgb[3 * x + 2];
        bgr[3 * x + 1] = rgb[3 * x + 1];
        bgr[3 * x + 2] = rgb[3 * x];
    }
}

KERNEL_CLONES void SplitAlphaRow(const uint8_t* __restrict bgra, uint8_t* __restrict bgr, uint8_t* __restrict alpha,
                                 size_t width)
{
    for (size_t x = 0; x < width; ++x) {
        bgr[3 * x] = bgra[4 * x];
        bgr[3 * x + 1] = bgra[4 * x + 1];
        bgr[3 * x + 2] = bgra[4 * x + 2];
        alpha[x] = bgra[4 * x + 3];
    }
}

}  // namespace

void InterleavePlanes(const uint8_t* red, const uint8_t* green, const uint8_t* blue, uint8_t* bgr, size_t width)
{
    InterleaveRow(red, green, blue, bgr, width);
}

void SwapRedBlue(const uint8_t* rgb, uint8_t* bgr, size_t width)
{
    SwapRedBlueRow(rgb, bgr, width);
}

void SplitAlpha(const uint8_t* bgra, uint8_t* bgr, uint8_t* alpha, size_t width)
{
    SplitAlphaRow(bgra, bgr, alpha, width);
}

void ExpandIndexed(const uint8_t* indices, const RgbQuad* palette, uint8_t* bgr, size_t width)
{
    if (width == 0) return;
    // Four-byte stores overlap the next pixel, which is written right after; the last pixel
    // stores three bytes so as not to pass the row.
    for (size_t x = 0; x + 1 < width; ++x, bgr += 3) std::memcpy(bgr, &palette[indices[x]], 4);
    std::memcpy(bgr, &palette[indices[width - 1]], 3);
}

void FaultInPixels(uint8_t* pixels, size_t size)
{
    constexpr size_t kPage = 4096, kChunk = size_t{2} << 20;
    if (size < 2 * kChunk) return;
    ParallelFor((size + kChunk - 1) / kChunk, [&](size_t chunk) {
        const size_t end = std::min(size, (chunk + 1) * kChunk);
        for (size_t at = chunk * kChunk; at < end; at += kPage) {
            // The block is all zeros, so the write changes nothing but makes the page present.
            reinterpret_cast<volatile uint8_t*>(pixels)[at] = 0;
        }
    });
}
