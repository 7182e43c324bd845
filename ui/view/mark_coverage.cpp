#include "ui/view/mark_coverage.h"

#include <algorithm>

namespace {

// Marks reaching farther than this are stamped one by one: their centre bitmap would be large,
// and few of them reach the area.
constexpr int64_t kMaxReach = 1024;

// The 64 bits of a row from bit `pos` on; bits outside the row read as 0.
uint64_t Read64(const uint64_t* row, int words, int64_t pos)
{
    const int64_t w = pos >> 6;
    const int s = static_cast<int>(pos & 63);
    auto word = [&](int64_t i) { return i >= 0 && i < words ? row[i] : uint64_t{0}; };
    if (s == 0) return word(w);
    return (word(w) >> s) | (word(w + 1) << (64 - s));
}

// row(x) |= row(x + k), in place: each word reads only itself and later words.
void OrShiftedDown(uint64_t* row, int words, int64_t k)
{
    for (int w = 0; w < words; ++w) row[w] |= Read64(row, words, int64_t{w} * 64 + k);
}

// The doubling steps of a window OR of length L: windows of 1, 2, 4, ... k, then k + (L - k).
template <typename Step>
void WindowSteps(int64_t L, Step step)
{
    int64_t k = 1;
    for (; 2 * k <= L; k *= 2) step(k);
    if (k < L) step(L - k);
}

// plane(x, y) becomes the OR of plane(x .. x + L - 1, y).
void WindowOrColumns(BitPlane& plane, int64_t L)
{
    L = std::min<int64_t>(L, plane.width);
    for (int y = 0; y < plane.height; ++y)
        WindowSteps(L, [&](int64_t k) { OrShiftedDown(plane.Row(y), plane.words, k); });
}

// plane(x, y) becomes the OR of plane(x, y .. y + L - 1).
void WindowOrRows(BitPlane& plane, int64_t L)
{
    L = std::min<int64_t>(L, plane.height);
    WindowSteps(L, [&](int64_t k) {
        for (int y = 0; y + k < plane.height; ++y) {
            uint64_t* row = plane.Row(y);
            const uint64_t* below = plane.Row(static_cast<int>(y + k));
            for (int w = 0; w < plane.words; ++w) row[w] |= below[w];
        }
    });
}

// Sets bits x0..x1 of a row.
void FillBits(uint64_t* row, int x0, int x1)
{
    const int w0 = x0 >> 6, w1 = x1 >> 6;
    const uint64_t first = ~uint64_t{0} << (x0 & 63), last = ~uint64_t{0} >> (63 - (x1 & 63));
    if (w0 == w1) {
        row[w0] |= first & last;
        return;
    }
    row[w0] |= first;
    for (int w = w0 + 1; w < w1; ++w) row[w] = ~uint64_t{0};
    row[w1] |= last;
}

}  // namespace

void BitPlane::Reset(int w, int h)
{
    width = std::max(w, 0);
    height = std::max(h, 0);
    words = (width + 63) / 64;
    bits.assign(size_t(words) * size_t(height), 0);
}

MarkRing MarkRing::Square(int S, int T)
{
    if (S < 1) return {};
    return {-int64_t{S} - T / 2, 2 * int64_t{S} + T, T};
}

void MarkCoverage::Reset(const PixelBox& area, const MarkRing& ring)
{
    area_ = area;
    computed_ = false;
    for (Pending& slot : pending_) slot = {};
    const int64_t w = int64_t{area.right} - area.left + 1, h = int64_t{area.bottom} - area.top + 1;
    covered_.Reset(static_cast<int>(std::max<int64_t>(w, 0)), static_cast<int>(std::max<int64_t>(h, 0)));
    const int64_t T = ring.thickness, a = ring.offset, n = ring.side;
    empty_ = w < 1 || h < 1 || n < 1 || T < 1;
    if (empty_) return;
    bands_[0] = {a, a + T - 1, a + T, a + n - T - 1};
    bands_[1] = {a + n - T, a + n - 1, a + T, a + n - T - 1};
    if (ring.openLeftCorners) {
        bands_[2] = {a + 1, a + n - 1, a, a};
        bands_[3] = {a + 1, a + n - 1, a + n - 1, a + n - 1};
        // The rest of the top and bottom bands, never over the open corners' rows.
        bands_[4] = {a, a + n - 1, a + 1, std::min(a + T - 1, a + n - 2)};
        bands_[5] = {a, a + n - 1, std::max(a + n - T, a + 1), a + n - 2};
        bandCount_ = 6;
    } else {
        bands_[2] = {a, a + n - 1, a, a + T - 1};
        bands_[3] = {a, a + n - 1, a + n - T, a + n - 1};
        bandCount_ = 4;
    }
    const int64_t reach = std::max(-a, a + n - 1);
    stampEach_ = reach > kMaxReach;
    margin_ = stampEach_ ? 0 : std::max<int64_t>(reach, 0);
    centres_.Reset(stampEach_ ? 0 : static_cast<int>(w + 2 * margin_), stampEach_ ? 0 : static_cast<int>(h + 2 * margin_));
}

void MarkCoverage::Flush()
{
    for (Pending& slot : pending_) {
        if (slot.word) *slot.word |= slot.bit;
        slot = {};
    }
}

void MarkCoverage::AddFar(PixelPoint centre)
{
    if (empty_ || !stampEach_) return;
    for (int b = 0; b < bandCount_; ++b) Stamp(int64_t{centre.x} - area_.left, int64_t{centre.y} - area_.top, bands_[b]);
}

void MarkCoverage::Stamp(int64_t cx, int64_t cy, const Band& band)
{
    const int64_t x0 = std::max<int64_t>(cx + band.x0, 0), x1 = std::min<int64_t>(cx + band.x1, covered_.width - 1);
    const int64_t y0 = std::max<int64_t>(cy + band.y0, 0), y1 = std::min<int64_t>(cy + band.y1, covered_.height - 1);
    if (x0 > x1 || y0 > y1) return;
    for (int64_t y = y0; y <= y1; ++y)
        FillBits(covered_.Row(static_cast<int>(y)), static_cast<int>(x0), static_cast<int>(x1));
}

void MarkCoverage::Extract(const BitPlane& src, int64_t dx, int64_t dy)
{
    if (dx >= src.width || dx + covered_.width <= 0) return;
    const int tail = covered_.width & 63;
    const uint64_t lastMask = tail ? (uint64_t{1} << tail) - 1 : ~uint64_t{0};
    for (int y = 0; y < covered_.height; ++y) {
        const int64_t sy = y + dy;
        if (sy < 0 || sy >= src.height) continue;
        const uint64_t* from = src.Row(static_cast<int>(sy));
        uint64_t* to = covered_.Row(y);
        for (int w = 0; w < covered_.words; ++w) to[w] |= Read64(from, src.words, int64_t{w} * 64 + dx);
        to[covered_.words - 1] &= lastMask;
    }
}

const BitPlane& MarkCoverage::Covered()
{
    if (empty_ || stampEach_ || computed_) return covered_;
    computed_ = true;
    Flush();
    if (std::none_of(centres_.bits.begin(), centres_.bits.end(), [](uint64_t w) { return w != 0; })) return covered_;
    // A band's pixel (x, y) is covered when a centre lies in the band moved back by (x, y):
    // the window of centres starting at (x + margin - band.x1, y + margin - band.y1).
    // The bands come in pairs of one size.
    auto bandPair = [&](const Band& one, const Band& other) {
        const int64_t width = one.x1 - one.x0 + 1, height = one.y1 - one.y0 + 1;
        if (width < 1 || height < 1) return;
        work_ = centres_;
        WindowOrColumns(work_, width);
        WindowOrRows(work_, height);
        Extract(work_, margin_ - one.x1, margin_ - one.y1);
        Extract(work_, margin_ - other.x1, margin_ - other.y1);
    };
    for (int b = 0; b + 1 < bandCount_; b += 2) bandPair(bands_[b], bands_[b + 1]);
    return covered_;
}
