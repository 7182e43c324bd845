#pragma once
// The reference that pixel kernels are measured against: one parallel pass over a 32-bit buffer
// that reads and writes every pixel once, row bands split over the cores.

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <cstddef>
#include <cstdint>
#include <vector>

inline void ParallelPass32(const std::vector<uint32_t>& source, std::vector<uint32_t>& destination, int width,
                           int height)
{
    tbb::parallel_for(tbb::blocked_range<int>(0, height), [&](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y) {
            const uint32_t* s = source.data() + static_cast<size_t>(y) * width;
            uint32_t* d = destination.data() + static_cast<size_t>(y) * width;
            for (int x = 0; x < width; ++x) d[x] = s[x] ^ 0xFFFFFF;
        }
    });
}
