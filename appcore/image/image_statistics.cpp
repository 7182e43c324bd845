#include "appcore/image/image_statistics.h"

#include "base/parallel_ranges.h"
#include "base/target_clones.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <cstdint>
#include <vector>

namespace {

constexpr int kForegroundDistance = 7500;

using Word = uint64_t;
constexpr int kWordBits = 64;

// One bit per pixel of rows [firstRow, firstRow + rows) of the picture, bit x of a row at word
// x / 64, bit x % 64; rows padded to whole words. Row(y) takes the picture's row number.
struct BitMask {
    int firstRow = 0;
    int rows = 0;
    size_t words = 0;  // per row
    std::vector<Word> bits;

    const Word* Row(int y) const { return bits.data() + static_cast<size_t>(y - firstRow) * words; }
    Word* Row(int y) { return bits.data() + static_cast<size_t>(y - firstRow) * words; }
};

// The pair count reads the mask a band of rows at a time, each band with the rows below it that
// its vertical pairs reach, which the next band keeps: a mask of the whole picture is as large
// as a 1-bit bitmap of it. A band holds at least this many rows beyond the ones it shares with
// the next band...
constexpr int kBandRowsPerBin = 8;
// ...and about this many pixels.
constexpr size_t kBandPixels = size_t{1} << 22;

// How a row's pixels are read without widening them to 32 bits first: palette indices at 1, 4 or
// 8 bits, or blue-green-red bytes in place (24-bit, and 32-bit with the 8-8-8 masks). Any other
// form (16-bit, other masks) goes through ReadRow32.
enum class RowForm { Index1, Index4, Index8, Bytes3, Bytes4, Widened };

RowForm FormOf(const ImageBitmap& image)
{
    switch (image.BitCount()) {
    case 1: return RowForm::Index1;
    case 4: return RowForm::Index4;
    case 8: return RowForm::Index8;
    case 24: return RowForm::Bytes3;
    case 32: return image.Masks() == kMasks888 ? RowForm::Bytes4 : RowForm::Widened;
    default: return RowForm::Widened;
    }
}

// The colour of palette index i as ReadRow32 gives it: black beyond the table.
uint32_t IndexColor(const ImageBitmap& image, unsigned i)
{
    const auto& table = image.ColorTable();
    return i < table.size() ? table[i] & 0xFFFFFF : 0;
}

unsigned IndexAt(RowForm form, const uint8_t* row, size_t x)
{
    switch (form) {
    case RowForm::Index1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case RowForm::Index4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    default: return row[x];
    }
}

// Decides foreground against one background colour: farther than kForegroundDistance.
class ForegroundTest {
public:
    explicit ForegroundTest(Colorref background)
    {
        const int channel[3] = {ColorrefBlue(background), ColorrefGreen(background), ColorrefRed(background)};
        for (size_t c = 0; c < 3; ++c)
            for (int v = 0; v < 256; ++v) square_[c][static_cast<size_t>(v)] = (v - channel[c]) * (v - channel[c]);
    }
    bool OfBytes(const uint8_t* blueGreenRed) const
    {
        return square_[0][blueGreenRed[0]] + square_[1][blueGreenRed[1]] + square_[2][blueGreenRed[2]] >
               kForegroundDistance;
    }
    bool OfColor(uint32_t rgb) const
    {
        const uint8_t bytes[3] = {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb >> 16)};
        return OfBytes(bytes);
    }

private:
    std::array<std::array<int, 256>, 3> square_;
};

// Bit b of a mask word is pixel 64 j + b; fg(x) says whether pixel x is foreground.
template <class IsForeground>
void FillMaskRow(Word* out, size_t width, const IsForeground& fg)
{
    for (size_t x = 0, j = 0; x < width; ++j) {
        const size_t end = std::min(width, x + kWordBits);
        Word word = 0;
        for (unsigned bit = 0; x < end; ++x, ++bit) word |= Word{fg(x)} << bit;
        out[j] = word;
    }
}

// The same from a table of whole source bytes: bytes[v] holds the mask bits of the pixels of
// source byte v, `perByte` of them, first pixel lowest. Bits past the row's end are cleared.
void FillMaskRowFromBytes(Word* out, size_t words, size_t width, const uint8_t* row, size_t perByte,
                          const std::array<uint8_t, 256>& bytes)
{
    const size_t rowBytes = (width + perByte - 1) / perByte;
    const size_t bytesPerWord = kWordBits / perByte;
    for (size_t j = 0; j < words; ++j) {
        Word word = 0;
        const size_t first = j * bytesPerWord, end = std::min(rowBytes, first + bytesPerWord);
        for (size_t b = first; b < end; ++b) word |= Word{bytes[row[b]]} << ((b - first) * perByte);
        out[j] = word;
    }
    const size_t tail = width % kWordBits;
    if (tail) out[words - 1] &= (Word{1} << tail) - 1;
}

// Fills foreground masks from the picture's rows as they are kept.
class MaskFiller {
public:
    MaskFiller(const ImageBitmap& image, Colorref background) : image_(image), form_(FormOf(image)), test_(background)
    {
        // Palette images decide once per index, and 1- and 4-bit rows once per source byte.
        if (form_ == RowForm::Index1 || form_ == RowForm::Index4 || form_ == RowForm::Index8) {
            for (unsigned i = 0; i < 256; ++i) indexIsForeground_[i] = test_.OfColor(IndexColor(image, i));
            const size_t perByte = form_ == RowForm::Index1 ? 8 : form_ == RowForm::Index4 ? 2 : 0;
            for (unsigned v = 0; v < 256; ++v) {
                const uint8_t byte = static_cast<uint8_t>(v);
                for (size_t k = 0; k < perByte; ++k)
                    byteBits_[v] |= static_cast<uint8_t>(indexIsForeground_[IndexAt(form_, &byte, k)] << k);
            }
        }
    }

    // Rows [firstRow, endRow) of the picture into their places in `mask`.
    void Fill(BitMask& mask, int firstRow, int endRow) const
    {
        const size_t width = static_cast<size_t>(image_.Width());
        std::vector<uint32_t> pixels(form_ == RowForm::Widened ? width : 0);
        for (int y = firstRow; y < endRow; ++y) {
            const uint8_t* row = image_.Row(y);
            Word* out = mask.Row(y);
            switch (form_) {
            case RowForm::Index1: FillMaskRowFromBytes(out, mask.words, width, row, 8, byteBits_); break;
            case RowForm::Index4: FillMaskRowFromBytes(out, mask.words, width, row, 2, byteBits_); break;
            case RowForm::Index8: FillMaskRow(out, width, [&](size_t x) { return indexIsForeground_[row[x]]; }); break;
            case RowForm::Bytes3: FillMaskRow(out, width, [&](size_t x) { return test_.OfBytes(row + 3 * x); }); break;
            case RowForm::Bytes4: FillMaskRow(out, width, [&](size_t x) { return test_.OfBytes(row + 4 * x); }); break;
            case RowForm::Widened:
                ReadRow32(image_, y, pixels.data());
                FillMaskRow(out, width, [&](size_t x) { return test_.OfColor(pixels[x]); });
                break;
            }
        }
    }

private:
    const ImageBitmap& image_;
    const RowForm form_;
    const ForegroundTest test_;
    std::array<uint8_t, 256> indexIsForeground_{};
    std::array<uint8_t, 256> byteBits_{};
};

// Adds to hist[k] the foreground pairs of row y at horizontal offset k and vertical offset k.
// A word's right-hand neighbours at offsets up to 127 are taken from the 128 bits of two words
// (bins never exceed 100), so no offset branches. Built twice: the hardware population count is
// several times faster than the portable fallback, and the program must still run on
// processors without it.
TARGET_CLONES("popcnt", "default")
void CountPairsFromRow(const BitMask& mask, int y, size_t regionWords, Word tailMask, std::vector<uint64_t>& hist)
{
    using Pair = unsigned __int128;
    const int bins = static_cast<int>(hist.size());
    const int nearBins = std::min(bins, kWordBits);
    const Word* row = mask.Row(y);
    auto at = [&](size_t j) { return j < mask.words ? row[j] : Word{0}; };
    for (size_t j = 0; j < regionWords; ++j) {
        const Word limit = (j + 1 == regionWords) ? tailMask : ~Word{0};
        const Word here = row[j] & limit;
        if (!here) continue;
        const Pair near = Pair{at(j + 1)} << kWordBits | row[j];
        for (int k = 0; k < nearBins; ++k)
            hist[static_cast<size_t>(k)] += static_cast<uint64_t>(std::popcount(here & static_cast<Word>(near >> k)));
        if (bins > kWordBits) {
            const Pair far = Pair{at(j + 2)} << kWordBits | at(j + 1);
            for (int k = kWordBits; k < bins; ++k)
                hist[static_cast<size_t>(k)] +=
                    static_cast<uint64_t>(std::popcount(here & static_cast<Word>(far >> (k - kWordBits))));
        }
        for (int r = 1; r < bins; ++r)
            hist[static_cast<size_t>(r)] += static_cast<uint64_t>(std::popcount(here & mask.Row(y + r)[j]));
    }
}

}  // namespace

Colorref DetectBackgroundColor(const ImageBitmap& image)
{
    if (image.IsEmpty()) return kWhite;
    const size_t width = static_cast<size_t>(image.Width());
    const RowForm form = FormOf(image);
    const bool indexed = form == RowForm::Index1 || form == RowForm::Index4 || form == RowForm::Index8;
    // Every 7th pixel in reading order (indices 0, 7, 14, ... run across row ends), counted in
    // bands of rows on all cores: palette images count indices, the others channel values.
    using Counts = std::array<std::array<uint32_t, 256>, 3>;  // [0] holds the indices of a palette image
    PerThread<Counts> partial([] { return Counts{}; });
    ForEachRange(static_cast<size_t>(image.Height()), width, [&](size_t first, size_t end) {
        Counts& counts = partial.local();
        std::vector<uint32_t> pixels(form == RowForm::Widened ? width : 0);
        auto countColor = [&counts](uint8_t red, uint8_t green, uint8_t blue) {
            ++counts[0][red];
            ++counts[1][green];
            ++counts[2][blue];
        };
        for (size_t y = first; y < end; ++y) {
            const size_t rowStart = y * width;
            size_t next = (rowStart + 6) / 7 * 7;
            if (next >= rowStart + width) continue;
            const uint8_t* row = image.Row(static_cast<int>(y));
            if (form == RowForm::Widened) ReadRow32(image, static_cast<int>(y), pixels.data());
            for (; next < rowStart + width; next += 7) {
                const size_t x = next - rowStart;
                if (indexed) {
                    ++counts[0][IndexAt(form, row, x)];
                } else if (form == RowForm::Widened) {
                    const uint32_t p = pixels[x];
                    countColor(static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p));
                } else {
                    const uint8_t* p = row + (form == RowForm::Bytes3 ? 3 : 4) * x;
                    countColor(p[2], p[1], p[0]);
                }
            }
        }
    });
    Counts total{};
    partial.combine_each([&](const Counts& counts) {
        for (size_t c = 0; c < 3; ++c)
            for (size_t v = 0; v < 256; ++v) total[c][v] += counts[c][v];
    });
    if (indexed) {
        const std::array<uint32_t, 256> indices = total[0];
        total = Counts{};
        for (unsigned i = 0; i < 256; ++i) {
            const uint32_t rgb = IndexColor(image, i);
            total[0][(rgb >> 16) & 0xFF] += indices[i];
            total[1][(rgb >> 8) & 0xFF] += indices[i];
            total[2][rgb & 0xFF] += indices[i];
        }
    }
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

    const MaskFiller filler(image, background);
    // Only columns 0 .. regionW-1 of the scanned rows count.
    const size_t regionWords = (static_cast<size_t>(regionW) + kWordBits - 1) / kWordBits;
    const int tailBits = regionW % kWordBits;
    const Word tailMask = tailBits ? (Word{1} << tailBits) - 1 : ~Word{0};

    // Row y pairs with rows up to y + bins - 1, so a band of scanned rows takes bins - 1 more.
    const size_t width = static_cast<size_t>(image.Width());
    const int bandRows =
        std::max(kBandRowsPerBin * bins, static_cast<int>(std::min<size_t>(kBandPixels / width, INT_MAX)));
    using Histogram = std::vector<uint64_t>;
    PerThread<Histogram> partial([bins] { return Histogram(static_cast<size_t>(bins), 0); });
    BitMask mask;
    mask.words = (width + kWordBits - 1) / kWordBits;
    mask.rows = bandRows + bins - 1;
    mask.bits.resize(mask.words * static_cast<size_t>(mask.rows));
    int filledEnd = 0;  // the mask holds rows [mask.firstRow, filledEnd)
    for (int first = 0; first < regionH; first += bandRows) {
        const int end = std::min(regionH, first + bandRows);
        // The rows the last band read below it stay, moved to the top.
        const int kept = std::max(0, filledEnd - first);
        if (kept > 0)
            std::memmove(mask.bits.data(), mask.Row(first), static_cast<size_t>(kept) * mask.words * sizeof(Word));
        mask.firstRow = first;
        filledEnd = end + bins - 1;
        ForEachRange(static_cast<size_t>(filledEnd - first - kept), width, [&](size_t from, size_t to) {
            filler.Fill(mask, first + kept + static_cast<int>(from), first + kept + static_cast<int>(to));
        });
        ParallelFor(static_cast<size_t>(end - first), [&](size_t i) {
            CountPairsFromRow(mask, first + static_cast<int>(i), regionWords, tailMask, partial.local());
        });
    }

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
