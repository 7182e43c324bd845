#pragma once
// The reference that pixel kernels are measured against: one parallel pass over a 32-bit buffer
// that reads and writes every pixel once, row bands split over the cores.

#include "base/parallel_ranges.h"

#include <cstddef>
#include <cstdint>

// `source` and `destination` hold width x height words each, rows without padding.
inline void ParallelPass32(const uint32_t* source, uint32_t* destination, int width, int height)
{
    ParallelRanges(static_cast<size_t>(height), 1, [&](size_t first, size_t end) {
        for (size_t y = first; y != end; ++y) {
            const uint32_t* s = source + y * static_cast<size_t>(width);
            uint32_t* d = destination + y * static_cast<size_t>(width);
            for (int x = 0; x < width; ++x) d[x] = s[x] ^ 0xFFFFFF;
        }
    });
}
