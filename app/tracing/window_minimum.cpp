#include "app/tracing/window_minimum.h"

#include "imagelayer/parallel_ranges.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

namespace {

constexpr CostValue kOutside = std::numeric_limits<CostValue>::max();
constexpr int kStrip = 64;  // columns a task of the column pass takes together

// Sliding minimum along the columns of a strip of kStrip columns, `n` rows `step` apart:
// out[i] = min of in[i - r ... i + r] clipped to [0, n), in place. van Herk / Gil-Werman: the
// rows, padded by r rows that never win at either end, are cut into blocks of 2r + 1; a window
// covers the end of one block and the start of the next, so it is the smaller of that block's
// suffix minimum and the next one's prefix minimum.
void ColumnMinimum(CostValue* strip, size_t step, int n, int r, std::vector<CostValue>& prefix,
                   std::vector<CostValue>& suffix)
{
    const size_t reach = static_cast<size_t>(std::min(r, n - 1)), count = static_cast<size_t>(n);
    const size_t block = 2 * reach + 1, padded = count + 2 * reach;
    prefix.resize(padded * kStrip);
    suffix.resize(padded * kStrip);
    CostValue pad[kStrip];
    std::fill_n(pad, kStrip, kOutside);
    auto row = [&](size_t j) {
        const size_t i = j - reach;  // wraps below 0, so one test covers both pads
        return i < count ? strip + i * step : pad;
    };
    for (size_t first = 0; first < padded; first += block) {
        const size_t last = std::min(padded, first + block) - 1;
        std::copy_n(row(first), kStrip, prefix.data() + first * kStrip);
        for (size_t j = first + 1; j <= last; ++j) {
            const CostValue* s = row(j);
            CostValue* g = prefix.data() + j * kStrip;
            for (size_t l = 0; l < kStrip; ++l) g[l] = std::min(g[l - kStrip], s[l]);
        }
        std::copy_n(row(last), kStrip, suffix.data() + last * kStrip);
        for (size_t j = last; j-- > first;) {
            const CostValue* s = row(j);
            CostValue* h = suffix.data() + j * kStrip;
            for (size_t l = 0; l < kStrip; ++l) h[l] = std::min(h[l + kStrip], s[l]);
        }
    }
    for (size_t i = 0; i < count; ++i) {
        const CostValue* h = suffix.data() + i * kStrip;
        const CostValue* g = prefix.data() + (i + 2 * reach) * kStrip;
        CostValue* o = strip + i * step;
        for (size_t l = 0; l < kStrip; ++l) o[l] = std::min(h[l], g[l]);
    }
}

// Sliding minimum along one row of `n` values (or one column, `step` apart): out[i] = min of
// in[i - r ... i + r] clipped to [0, n). By doubling over the row padded with r values that
// never win at either end: after the passes, a[j] is the minimum of the 2^k values from j on,
// and two such spans cover each window. Every pass runs along contiguous values.
void LineMinimum(const CostValue* in, CostValue* out, size_t step, int n, int r, std::vector<CostValue>& a,
                 std::vector<CostValue>& b)
{
    const size_t reach = static_cast<size_t>(std::min(r, n - 1)), count = static_cast<size_t>(n);
    const size_t window = 2 * reach + 1, padded = count + 2 * reach;
    a.assign(padded, kOutside);
    b.resize(padded);
    for (size_t i = 0; i < count; ++i) a[reach + i] = in[i * step];
    size_t span = 1;
    for (; 2 * span <= window; span *= 2) {
        const size_t end = padded - 2 * span + 1;  // spans of 2 span that fit
        for (size_t j = 0; j < end; ++j) b[j] = std::min(a[j], a[j + span]);
        a.swap(b);
    }
    for (size_t i = 0; i < count; ++i) out[i * step] = std::min(a[i], a[i + window - span]);
}

}  // namespace

bool SquareWindowMinimum(const CostValue* map, int width, int height, int radius, const std::atomic<bool>& stop,
                         CostValue* out)
{
    struct Scratch {
        std::vector<CostValue> a, b;
    };
    PerThread<Scratch> scratch;
    const size_t w = static_cast<size_t>(width);
    // Along each row into `out`, then along the columns of `out` in place: a strip of kStrip
    // columns at a time, the columns left over one by one.
    if (!StoppableParallelFor(height, stop, [&](int y) {
            Scratch& s = scratch.local();
            LineMinimum(map + y * w, out + y * w, 1, width, radius, s.a, s.b);
            return !StopRequested(stop);
        }))
        return false;
    const int strips = width / kStrip;
    return StoppableParallelFor(strips + width % kStrip, stop, [&](int i) {
        Scratch& s = scratch.local();
        if (i < strips) {
            ColumnMinimum(out + static_cast<size_t>(i) * kStrip, w, height, radius, s.a, s.b);
        } else {
            CostValue* column = out + static_cast<size_t>(strips) * kStrip + (i - strips);
            LineMinimum(column, column, w, height, radius, s.a, s.b);
        }
        return !StopRequested(stop);
    });
}
