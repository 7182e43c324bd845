#pragma once
// Tight per-row kernels that turn decoded samples into the blue-green-red rows of a 24-bit
// bitmap, shared by the codecs that decode a row at a time.

#include "imagelayer/bitmap.h"
#include "base/parallel_ranges.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Pixel x takes red[x], green[x] and blue[x].
void InterleavePlanes(const uint8_t* red, const uint8_t* green, const uint8_t* blue, uint8_t* bgr, size_t width);

// Red, green, blue pixels into a row of blue, green, red.
void SwapRedBlue(const uint8_t* rgb, uint8_t* bgr, size_t width);

// 32-bit pixels (blue, green, red, alpha bytes) into a 24-bit row and their alpha bytes.
void SplitAlpha(const uint8_t* bgra, uint8_t* bgr, uint8_t* alpha, size_t width);

// Pixel x takes the colour palette[indices[x]]; the palette has 256 entries.
void ExpandIndexed(const uint8_t* indices, const RgbQuad* palette, uint8_t* bgr, size_t width);

// Decoders fill a band of this many bytes of decoded lines (at least one line) before the band
// is converted.
constexpr size_t kDecodeBandBytes = size_t{1} << 20;

// Lines per band of `bandBytes` for lines of `lineBytes` bytes, at most `lines`.
inline size_t BandLines(size_t lineBytes, size_t lines, size_t bandBytes = kDecodeBandBytes)
{
    return std::min(lines, std::max<size_t>(1, bandBytes / std::max<size_t>(1, lineBytes)));
}

// Runs convert(i) for the `count` rows of a band, rows of `rowPixels` pixels; bands that pay for
// threads spread over the cores, small ones run inline.
template <typename Convert>
void ConvertBand(size_t count, size_t rowPixels, Convert convert)
{
    ForEachRange(count, rowPixels, [&](size_t first, size_t end) {
        for (size_t i = first; i < end; ++i) convert(i);
    });
}

// Writes the first byte of every page of a fresh, zero-filled pixel block from all cores at once.
// The kernel clears each page at its first write; spread over threads that clearing no longer
// runs inside the one thread that decodes. Blocks below a few megabytes are left alone.
void FaultInPixels(uint8_t* pixels, size_t size);
