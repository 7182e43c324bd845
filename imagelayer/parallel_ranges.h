#pragma once
// Spreading independent rows (or bands of rows) over the cores, and running them inline when
// there are too few pixels for threads to pay. The one size rule of the layer's parallel loops.

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstddef>

// Below about this many pixels, starting threads costs more than the work.
inline constexpr size_t kParallelPixels = size_t{1} << 17;

// Runs body(first, end) over [0, count) in ranges of at least about kParallelPixels pixels, items
// being `pixelsEach` pixels each; inline when one range holds them all. Ranges may run at once.
template <class Body>
void ForEachRange(size_t count, size_t pixelsEach, const Body& body)
{
    const size_t grain = std::max<size_t>(1, kParallelPixels / std::max<size_t>(1, pixelsEach));
    if (count <= grain) {
        body(size_t{0}, count);
        return;
    }
    tbb::parallel_for(tbb::blocked_range<size_t>(0, count, grain),
                      [&](const tbb::blocked_range<size_t>& r) { body(r.begin(), r.end()); });
}
