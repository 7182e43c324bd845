#include "appcore/tracing/window_minimum.h"

#include "base/parallel_ranges.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <limits>
#include <memory>
#include <utility>

namespace {

constexpr CostValue kOutside = std::numeric_limits<CostValue>::max();
constexpr int kStrip = 64;  // columns a task of the column pass takes together

// Sliding minimum along the columns of a strip of kStrip columns, `n` rows `step` apart:
// out[i] = min of in[i - r ... i + r] clipped to [0, n), in place. van Herk / Gil-Werman: the
// rows, padded by r rows that never win at either end, are cut into blocks of 2r + 1; a window
// covers the end of one block and the start of the next, so it is the smaller of that block's
// suffix minimum and the next one's prefix minimum.
void ColumnMinimum(CostValue* strip, size_t step, int n, int r, CostValue* prefix, CostValue* suffix)
{
    const size_t reach = static_cast<size_t>(std::min(r, n - 1)), count = static_cast<size_t>(n);
    const size_t block = 2 * reach + 1, padded = count + 2 * reach;
    CostValue pad[kStrip];
    std::fill_n(pad, kStrip, kOutside);
    auto row = [&](size_t j) {
        const size_t i = j - reach;  // wraps below 0, so one test covers both pads
        return i < count ? strip + i * step : pad;
    };
    for (size_t first = 0; first < padded; first += block) {
        const size_t last = std::min(padded, first + block) - 1;
        std::copy_n(row(first), kStrip, prefix + first * kStrip);
        for (size_t j = first + 1; j <= last; ++j) {
            const CostValue* s = row(j);
            CostValue* g = prefix + j * kStrip;
            for (size_t l = 0; l < kStrip; ++l) g[l] = std::min(g[l - kStrip], s[l]);
        }
        std::copy_n(row(last), kStrip, suffix + last * kStrip);
        for (size_t j = last; j-- > first;) {
            const CostValue* s = row(j);
            CostValue* h = suffix + j * kStrip;
            for (size_t l = 0; l < kStrip; ++l) h[l] = std::min(h[l + kStrip], s[l]);
        }
    }
    for (size_t i = 0; i < count; ++i) {
        const CostValue* h = suffix + i * kStrip;
        const CostValue* g = prefix + (i + 2 * reach) * kStrip;
        CostValue* o = strip + i * step;
        for (size_t l = 0; l < kStrip; ++l) o[l] = std::min(h[l], g[l]);
    }
}

// Sliding minimum along one row of `n` values (or one column, `step` apart): out[i] = min of
// in[i - r ... i + r] clipped to [0, n). By doubling over the row padded with r values that
// never win at either end: after the passes, a[j] is the minimum of the 2^k values from j on,
// and two such spans cover each window. Every pass runs along contiguous values.
void LineMinimum(const CostValue* in, CostValue* out, size_t step, int n, int r, CostValue* a, CostValue* b)
{
    const size_t reach = static_cast<size_t>(std::min(r, n - 1)), count = static_cast<size_t>(n);
    const size_t window = 2 * reach + 1, padded = count + 2 * reach;
    std::fill_n(a, padded, kOutside);
    for (size_t i = 0; i < count; ++i) a[reach + i] = in[i * step];
    size_t span = 1;
    for (; 2 * span <= window; span *= 2) {
        const size_t end = padded - 2 * span + 1;  // spans of 2 span that fit
        for (size_t j = 0; j < end; ++j) b[j] = std::min(a[j], a[j + span]);
        std::swap(a, b);
    }
    for (size_t i = 0; i < count; ++i) out[i * step] = std::min(a[i], a[i + window - span]);
}

// Values of one buffer of a pair: a padded row, or a padded column of a whole strip (of one
// column when the map is narrower than a strip).
size_t ScratchValues(int width, int height, int radius)
{
    const auto padded = [radius](int n) {
        return static_cast<size_t>(n) + 2 * static_cast<size_t>(std::min(radius, n - 1));
    };
    return std::max(padded(width), padded(height) * (width >= kStrip ? kStrip : 1));
}

}  // namespace

size_t WindowMinimumScratchBytes(int width, int height, int radius)
{
    return ThreadSlots() * 2 * ScratchValues(width, height, radius) * sizeof(CostValue);
}

bool SquareWindowMinimum(const CostValue* map, int width, int height, int radius, const std::atomic<bool>& stop,
                         CostValue* out)
{
    // Taken here, before the loops: running out of memory ends the call in the caller's thread.
    const size_t values = ScratchValues(width, height, radius), slots = ThreadSlots();
    const auto scratch = std::make_unique_for_overwrite<CostValue[]>(slots * 2 * values);
    const auto buffers = [&] {
        assert(ThreadSlot() < slots);
        CostValue* a = scratch.get() + ThreadSlot() * 2 * values;
        return std::pair{a, a + values};
    };
    const size_t w = static_cast<size_t>(width);
    // Along each row into `out`, then along the columns of `out` in place: a strip of kStrip
    // columns at a time, the columns left over one by one.
    if (!StoppableParallelFor(height, stop, [&](int y) {
            const auto [a, b] = buffers();
            LineMinimum(map + y * w, out + y * w, 1, width, radius, a, b);
            return !StopRequested(stop);
        }))
        return false;
    const int strips = width / kStrip;
    return StoppableParallelFor(strips + width % kStrip, stop, [&](int i) {
        const auto [a, b] = buffers();
        if (i < strips) {
            ColumnMinimum(out + static_cast<size_t>(i) * kStrip, w, height, radius, a, b);
        } else {
            CostValue* column = out + static_cast<size_t>(strips) * kStrip + (i - strips);
            LineMinimum(column, column, w, height, radius, a, b);
        }
        return !StopRequested(stop);
    });
}
