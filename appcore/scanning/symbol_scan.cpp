#include "appcore/scanning/symbol_scan.h"

#include "base/checked_size.h"
#include "base/parallel_ranges.h"
#include "base/target_clones.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Allocates count values of `bytesEach` within the bitmap cap; null when that cannot be.
PixelMemory AllocateCapped(int width, int height, size_t bytesEach)
{
    if (width <= 0 || height <= 0) return nullptr;
    size_t bytes = 0;
    if (!checked::Mul3(static_cast<size_t>(width), static_cast<size_t>(height), bytesEach, bytes) ||
        bytes > checked::kMaxBitmapBytes)
        return nullptr;
    return AllocatePixelMemory(bytes);
}

}  // namespace

uint32_t ScanPixel(const ImageBitmap& image, int x, int y) { return GetPixelColor(image, x, y) & 0xFFFFFF; }

bool DistanceMap::Build(const ImageBitmap& image, uint32_t symbol, int contrast)
{
    Release();
    if (contrast < 0 || contrast > kMaxSymbolDistance) return false;
    const int W = image.Width(), H = image.Height();
    PixelMemory memory = AllocateCapped(W, H, sizeof(int16_t));
    if (!memory) return false;
    auto* out = reinterpret_cast<int16_t*>(memory.get());
    const int sr = QuadRed(symbol), sg = QuadGreen(symbol), sb = QuadBlue(symbol);
    const int limit = contrast * 9 / 10;
    // The image is read at 32 bits a row at a time, straight into the distances: no copy of the
    // whole image is made.
    ParallelRanges(static_cast<size_t>(H), 1, [&](size_t first, size_t end) {
        std::vector<uint32_t> in(static_cast<size_t>(W));
        for (int y = static_cast<int>(first); y != static_cast<int>(end); ++y) {
            ReadRow32(image, y, in.data());
            int16_t* row = out + static_cast<size_t>(y) * static_cast<size_t>(W);
            for (int x = 0; x < W; ++x) {
                const uint32_t p = in[static_cast<size_t>(x)];
                const int d = std::abs(QuadRed(p) - sr) + std::abs(QuadGreen(p) - sg) + std::abs(QuadBlue(p) - sb);
                row[x] = static_cast<int16_t>(d > limit ? contrast : d);
            }
        }
    });
    memory_ = std::move(memory);
    width_ = W;
    height_ = H;
    return true;
}

void DistanceMap::Release()
{
    memory_.reset();
    width_ = height_ = 0;
}

bool WindowInsideImage(int width, int height, int x, int y, int w)
{
    const long long X = x, Y = y, W = w;
    return X - W >= 0 && Y - W >= 0 && X + W <= width - 1LL && Y + W <= height - 1LL;
}

ForegroundCount CountForeground(const ImageBitmap& image, int left, int top, int n, Colorref background,
                                int tolerance)
{
    ForegroundCount c;
    const int br = ColorrefRed(background), bg = ColorrefGreen(background), bb = ColorrefBlue(background);
    std::vector<uint32_t> row(static_cast<size_t>(std::max(n, 0)));
    for (int y = top; y < top + n; ++y) {
        ReadRowSpan32(image, y, left, n, row.data());
        for (const uint32_t p : row) {
            const int d = std::abs(QuadRed(p) - br) + std::abs(QuadGreen(p) - bg) + std::abs(QuadBlue(p) - bb);
            if (d <= tolerance) continue;
            ++c.count;
            ++c.blue[QuadBlue(p)];
            ++c.green[QuadGreen(p)];
            ++c.red[QuadRed(p)];
        }
    }
    return c;
}

bool FewForeground(int count, int n) { return count <= (n * n) >> 10; }

uint32_t MostFrequentColor(const ForegroundCount& counts)
{
    // max_element keeps the first of equal counts: the lowest value.
    auto mode = [](const std::array<int, 256>& h) {
        return static_cast<uint32_t>(std::max_element(h.begin(), h.end()) - h.begin());
    };
    return mode(counts.red) << 16 | mode(counts.green) << 8 | mode(counts.blue);
}

int SymbolContrast(Colorref background, uint32_t symbol)
{
    return std::abs(ColorrefRed(background) - QuadRed(symbol)) + std::abs(ColorrefGreen(background) - QuadGreen(symbol)) +
           std::abs(ColorrefBlue(background) - QuadBlue(symbol));
}

std::vector<int16_t> CutTemplate(const DistanceMap& map, int left, int top, int n)
{
    std::vector<int16_t> templ(static_cast<size_t>(n) * static_cast<size_t>(n));
    for (int ty = 0; ty < n; ++ty) std::copy_n(map.Row(top + ty) + left, n, templ.begin() + static_cast<ptrdiff_t>(ty) * n);
    return templ;
}

bool ComputeWeights(const std::vector<int16_t>& templ, int n, int contrast, SymbolWeights& out)
{
    if (n < 1 || templ.size() != static_cast<size_t>(n) * static_cast<size_t>(n)) return false;
    const int core = contrast / 5;
    SymbolWeights w;
    w.weights.assign(templ.size(), 1);
    std::vector<uint8_t> inside(templ.size(), 0);
    for (int ty = 0; ty < n; ++ty) {
        const int16_t* row = templ.data() + static_cast<size_t>(ty) * n;
        int first = -1, last = -1;
        for (int tx = 0; tx < n; ++tx)
            if (row[tx] < core) {
                if (first < 0) first = tx;
                last = tx;
            }
        if (first < 0) continue;
        for (int tx = first; tx <= last; ++tx) inside[static_cast<size_t>(ty) * n + tx] = 1;
        w.inside += last - first + 1;
    }
    w.outside = n * n - w.inside;
    // No inside pixel leaves q undefined (a division by zero): the caller refuses the scan.
    if (w.inside == 0) return false;
    w.q = std::clamp(2 * (w.outside + 1) / w.inside, 1, 5);
    for (size_t i = 0; i < templ.size(); ++i)
        if (inside[i]) w.weights[i] = static_cast<int16_t>(templ[i] * 5 < contrast ? 2 * w.q : w.q);
    out = std::move(w);
    return true;
}

SymbolThreshold ComputeThreshold(const std::vector<int16_t>& templ, const std::vector<int16_t>& weights,
                                 int contrast)
{
    SymbolThreshold t;
    for (size_t i = 0; i < templ.size(); ++i) {
        t.s1 += static_cast<long long>(contrast - templ[i]) * weights[i];
        t.s2 += static_cast<long long>(weights[i]) * templ[i];
    }
    t.threshold = static_cast<int>(std::min(t.s1 * 8 / 10, t.s2 * 9 / 10));
    return t;
}

namespace {

// One template pixel as the matching loop visits it.
struct TemplateTap {
    int dy, dx;
    int value, weight;
};

// Adds weight * |map - value| of `taps` to the sums of `count` consecutive positions whose
// window rows start at `rows[dy]`. The positions are the inner loop, so it runs as vector
// code; the AVX2 clone is chosen at load time where the processor has it. Each term is worked
// out in 16 bits, twice the lanes of 32: within the ranges TapsInRange checks a term is at
// most 7650; only the sums need 32 bits.
TARGET_CLONES("avx2", "default") void AddTaps(int* sums, int count, const int16_t* const* rows,
                         const TemplateTap* taps, int tapCount)
{
    for (int i = 0; i < tapCount; ++i) {
        const int16_t t = static_cast<int16_t>(taps[i].value), wt = static_cast<int16_t>(taps[i].weight);
        const int16_t* m = rows[taps[i].dy] + taps[i].dx;
        for (int k = 0; k < count; ++k) {
            const int16_t d = static_cast<int16_t>(m[k] - t);
            sums[k] += static_cast<int16_t>(static_cast<int16_t>(d < 0 ? -d : d) * wt);
        }
    }
}

// The template's pixels, those that add most on plain background first, in groups of one
// template row's worth. A sum never falls (every weight is at least 1) and does not depend on
// the order of its terms, so a position may be given up after any group whose sum has reached
// the threshold: the matches and their scores are those of a row-by-row scan, but a position
// on background is given up after fewer pixels.
std::vector<TemplateTap> OrderTaps(const int16_t* templ, const int16_t* weights, int n, int background)
{
    std::vector<TemplateTap> taps;
    taps.reserve(static_cast<size_t>(n) * n);
    for (int ty = 0; ty < n; ++ty)
        for (int tx = 0; tx < n; ++tx)
            taps.push_back({ty, tx, templ[ty * n + tx], weights[ty * n + tx]});
    std::stable_sort(taps.begin(), taps.end(), [background](const TemplateTap& a, const TemplateTap& b) {
        return a.weight * std::abs(background - a.value) > b.weight * std::abs(background - b.value);
    });
    return taps;
}

void MatchRow(const DistanceMap& map, const std::vector<TemplateTap>& taps, int n, int threshold, int y,
              std::vector<SymbolMatch>& out)
{
    constexpr int kBlock = 64;
    const int positions = map.Width() - n + 1;
    const int w = n / 2;
    const int tapCount = static_cast<int>(taps.size());
    std::vector<const int16_t*> rows(static_cast<size_t>(n));
    for (int x0 = 0; x0 < positions; x0 += kBlock) {
        const int count = std::min(kBlock, positions - x0);
        for (int ty = 0; ty < n; ++ty) rows[static_cast<size_t>(ty)] = map.Row(y + ty) + x0;
        int sums[kBlock] = {};
        for (int first = 0; first < tapCount; first += n) {
            AddTaps(sums, count, rows.data(), taps.data() + first, std::min(n, tapCount - first));
            bool open = false;
            for (int k = 0; k < count; ++k) open |= sums[k] < threshold;
            if (!open) break;
        }
        for (int k = 0; k < count; ++k)
            if (sums[k] < threshold) out.push_back({x0 + k + w, y + w, sums[k]});
    }
}

// The value plain background has in the map: the most frequent distance of the template's
// border (the contrast for a template cut on paper).
int BorderValue(const int16_t* templ, int n)
{
    std::vector<int> values;
    for (int i = 0; i < n; ++i) {
        values.push_back(templ[i]);
        values.push_back(templ[(n - 1) * n + i]);
        values.push_back(templ[i * n]);
        values.push_back(templ[i * n + n - 1]);
    }
    std::sort(values.begin(), values.end());
    int best = values[0], bestCount = 0;
    for (size_t i = 0; i < values.size();) {
        size_t j = i;
        while (j < values.size() && values[j] == values[i]) ++j;
        if (static_cast<int>(j - i) > bestCount) {
            best = values[i];
            bestCount = static_cast<int>(j - i);
        }
        i = j;
    }
    return best;
}

// The 16-bit lanes' contract on the template (the map keeps it by construction).
bool TapsInRange(const int16_t* templ, const int16_t* weights, int n)
{
    const size_t cells = static_cast<size_t>(n) * static_cast<size_t>(n);
    for (size_t i = 0; i < cells; ++i)
        if (templ[i] < 0 || templ[i] > kMaxSymbolDistance || weights[i] < 1 || weights[i] > kMaxSymbolWeight)
            return false;
    return true;
}

}  // namespace

void MatchSymbolRow(const DistanceMap& map, const int16_t* templ, const int16_t* weights, int n, int threshold,
                    int y, std::vector<SymbolMatch>& out)
{
    if (!TapsInRange(templ, weights, n)) return;
    MatchRow(map, OrderTaps(templ, weights, n, BorderValue(templ, n)), n, threshold, y, out);
}

std::vector<SymbolMatch> MatchSymbols(const DistanceMap& map, const std::vector<int16_t>& templ,
                                      const std::vector<int16_t>& weights, int n, int threshold)
{
    std::vector<SymbolMatch> matches;
    const size_t cells = static_cast<size_t>(std::max(n, 0)) * static_cast<size_t>(std::max(n, 0));
    if (map.Empty() || n < 1 || map.Width() < n || map.Height() < n || templ.size() != cells ||
        weights.size() != cells || !TapsInRange(templ.data(), weights.data(), n))
        return matches;
    // Each top row collects into its own list; the lists are joined in row order, so the result
    // does not depend on how the rows were shared out.
    const int rows = map.Height() - n + 1;
    const std::vector<TemplateTap> taps = OrderTaps(templ.data(), weights.data(), n, BorderValue(templ.data(), n));
    std::vector<std::vector<SymbolMatch>> found(static_cast<size_t>(rows));
    ParallelFor(static_cast<size_t>(rows), [&](size_t y) {
        MatchRow(map, taps, n, threshold, static_cast<int>(y), found[y]);
    });
    size_t total = 0;
    for (const auto& row : found) total += row.size();
    matches.reserve(total);
    for (const auto& row : found) matches.insert(matches.end(), row.begin(), row.end());
    return matches;
}
