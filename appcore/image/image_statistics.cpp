#include "appcore/image/image_statistics.h"

#include "base/parallel_ranges.h"
#include "base/target_clones.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace {

constexpr int kForegroundDistance = 7500;

using Word = uint64_t;
constexpr int kWordBits = 64;

// One bit per pixel, bit x of a row at word x / 64, bit x % 64; rows padded to whole words.
struct BitMask {
    int width = 0;
    int height = 0;
    size_t words = 0;  // per row
    std::vector<Word> bits;

    const Word* Row(int y) const { return bits.data() + static_cast<size_t>(y) * words; }
    Word* Row(int y) { return bits.data() + static_cast<size_t>(y) * words; }
};

BitMask ForegroundMask(const ImageBitmap& image, Colorref background)
{
    BitMask mask;
    mask.width = image.Width();
    mask.height = image.Height();
    mask.words = (static_cast<size_t>(mask.width) + kWordBits - 1) / kWordBits;
    mask.bits.assign(mask.words * static_cast<size_t>(mask.height), 0);
    const int bgR = ColorrefRed(background), bgG = ColorrefGreen(background), bgB = ColorrefBlue(background);

    ParallelFor(static_cast<size_t>(mask.height), [&](size_t index) {
        const int y = static_cast<int>(index);
        std::vector<uint32_t> pixels(static_cast<size_t>(mask.width));
        ReadRow32(image, y, pixels.data());
        Word* row = mask.Row(y);
        for (int x = 0; x < mask.width; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(x)];
            const int dr = static_cast<int>((p >> 16) & 0xFF) - bgR;
            const int dg = static_cast<int>((p >> 8) & 0xFF) - bgG;
            const int db = static_cast<int>(p & 0xFF) - bgB;
            if (dr * dr + dg * dg + db * db > kForegroundDistance)
                row[x / kWordBits] |= Word{1} << (x % kWordBits);
        }
    });
    return mask;
}

// Word j of a row shifted left in pixel terms by `shift` pixels (bit x of the result is bit
// x + shift of the row), zero past the row's end.
inline Word ShiftedWord(const Word* row, size_t words, size_t j, int shift)
{
    const size_t wordShift = static_cast<size_t>(shift) / kWordBits;
    const int bitShift = shift % kWordBits;
    const size_t source = j + wordShift;
    if (source >= words) return 0;
    Word value = row[source] >> bitShift;
    if (bitShift != 0 && source + 1 < words) value |= row[source + 1] << (kWordBits - bitShift);
    return value;
}

// Adds to hist[k] the foreground pairs of row y at horizontal offset k and vertical offset k.
// Built twice: the hardware population count is several times faster than the portable
// fallback, and the program must still run on processors without it.
TARGET_CLONES("popcnt", "default")
void CountPairsFromRow(const BitMask& mask, int y, size_t regionWords, Word tailMask, std::vector<uint64_t>& hist)
{
    const int bins = static_cast<int>(hist.size());
    const Word* row = mask.Row(y);
    for (size_t j = 0; j < regionWords; ++j) {
        const Word limit = (j + 1 == regionWords) ? tailMask : ~Word{0};
        const Word here = row[j] & limit;
        if (!here) continue;
        for (int k = 0; k < bins; ++k)
            hist[static_cast<size_t>(k)] += static_cast<uint64_t>(std::popcount(here & ShiftedWord(row, mask.words, j, k)));
        for (int r = 1; r < bins; ++r)
            hist[static_cast<size_t>(r)] += static_cast<uint64_t>(std::popcount(here & mask.Row(y + r)[j]));
    }
}

}  // namespace

Colorref DetectBackgroundColor(const ImageBitmap& image)
{
    if (image.IsEmpty()) return kWhite;
    const size_t width = static_cast<size_t>(image.Width());
    // Every 7th pixel in reading order (indices 0, 7, 14, ... run across row ends), counted in
    // bands of rows on all cores.
    using Counts = std::array<std::array<uint32_t, 256>, 3>;
    PerThread<Counts> partial([] { return Counts{}; });
    ForEachRange(static_cast<size_t>(image.Height()), width, [&](size_t first, size_t end) {
        Counts& counts = partial.local();
        std::vector<uint32_t> pixels(width);
        for (size_t y = first; y < end; ++y) {
            const size_t rowStart = y * width;
            size_t next = (rowStart + 6) / 7 * 7;
            if (next >= rowStart + width) continue;
            ReadRow32(image, static_cast<int>(y), pixels.data());
            for (; next < rowStart + width; next += 7) {
                const uint32_t p = pixels[next - rowStart];
                ++counts[0][(p >> 16) & 0xFF];
                ++counts[1][(p >> 8) & 0xFF];
                ++counts[2][p & 0xFF];
            }
        }
    });
    Counts total{};
    partial.combine_each([&](const Counts& counts) {
        for (size_t c = 0; c < 3; ++c)
            for (size_t v = 0; v < 256; ++v) total[c][v] += counts[c][v];
    });
    auto mostFrequent = [](const std::array<uint32_t, 256>& counts) {
        return static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
    };
    return MakeColorref(mostFrequent(total[0]), mostFrequent(total[1]), mostFrequent(total[2]));
}

int StatisticsBinCount(int width, int height)
{
    return std::clamp(std::min(width, height) / 50, 10, 100);
}

std::vector<double> ComputeImageStatistics(const ImageBitmap& image, Colorref background)
{
    const int bins = StatisticsBinCount(image.Width(), image.Height());
    std::vector<double> out(static_cast<size_t>(bins), 0.0);
    const int regionW = image.Width() - bins;
    const int regionH = image.Height() - bins;
    if (image.IsEmpty() || regionW <= 0 || regionH <= 0) return out;

    const BitMask mask = ForegroundMask(image, background);
    // Only columns 0 .. regionW-1 of the scanned rows count.
    const size_t regionWords = (static_cast<size_t>(regionW) + kWordBits - 1) / kWordBits;
    const int tailBits = regionW % kWordBits;
    const Word tailMask = tailBits ? (Word{1} << tailBits) - 1 : ~Word{0};

    using Histogram = std::vector<uint64_t>;
    PerThread<Histogram> partial([bins] { return Histogram(static_cast<size_t>(bins), 0); });

    ParallelFor(static_cast<size_t>(regionH), [&](size_t y) {
        CountPairsFromRow(mask, static_cast<int>(y), regionWords, tailMask, partial.local());
    });

    Histogram total(static_cast<size_t>(bins), 0);
    partial.combine_each([&](const Histogram& h) {
        for (size_t d = 0; d < total.size(); ++d) total[d] += h[d];
    });

    const double region = static_cast<double>(regionW) * static_cast<double>(regionH);
    for (int d = 0; d < bins; ++d) {
        const double count = d == 0 ? 1.0 : 2.0;
        out[static_cast<size_t>(d)] = static_cast<double>(total[static_cast<size_t>(d)]) / (count * region);
    }
    return out;
}

int ComputeAutoWindowSize(const std::vector<double>& stats, int current)
{
    if (stats.empty()) return current;
    for (size_t d = 1; d < stats.size(); ++d)
        if (stats[d] < 0.35 * stats[0]) return static_cast<int>(d);
    return current;
}
