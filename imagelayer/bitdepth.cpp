#include "imagelayer/bitdepth.h"

#include "imagelayer/color_rows.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int kTrueColorResult = 1 << 24;
constexpr int kMaxColors = 256;
// Rows are counted in parallel bands of about this many pixels.
constexpr size_t kBandPixels = size_t{1} << 16;

// Colour -> table index for at most 256 colours: open addressing over 24-bit keys.
class SmallColorMap {
public:
    SmallColorMap() { index_.fill(-1); }

    // Index of `color`, adding it when new; -1 when it is new and the map is full.
    int IndexOf(uint32_t color)
    {
        if (color == lastColor_ && lastIndex_ >= 0) return lastIndex_;  // runs of one colour are common
        uint32_t h = (color * 2654435761u) >> 23;  // 9 bits: 512 slots, at most half full
        for (;;) {
            if (index_[h] < 0) {
                if (count_ == kMaxColors) return -1;
                keys_[h] = color;
                index_[h] = static_cast<int16_t>(count_);
                order_[static_cast<size_t>(count_)] = color;
                return Remember(color, count_++);
            }
            if (keys_[h] == color) return Remember(color, index_[h]);
            h = (h + 1) & 511;
        }
    }
    int Count() const { return count_; }
    uint32_t ColorAt(int i) const { return order_[static_cast<size_t>(i)]; }

private:
    int Remember(uint32_t color, int index)
    {
        lastColor_ = color;
        lastIndex_ = index;
        return index;
    }

    std::array<uint32_t, 512> keys_{};
    std::array<int16_t, 512> index_;
    std::array<uint32_t, kMaxColors> order_{};
    int count_ = 0;
    uint32_t lastColor_ = 0;
    int lastIndex_ = -1;
};

// One band of rows (memory order): its colours in order of first appearance and, after the
// merge, where each of them stands in the whole image's table.
struct Band {
    int firstRow = 0;
    int endRow = 0;
    int count = 0;
    std::array<uint32_t, kMaxColors> colors;
    std::array<uint8_t, kMaxColors> tableIndex;
};

// Counts a band's colours and writes each pixel's index among them to `indices` (one byte a
// pixel, `stride` bytes a row) unless it is null. False at the band's 257th colour or when
// another band found one.
template <int PixelBytes>
bool CountBand(const ColorRows& rows, size_t width, uint8_t* indices, size_t stride, Band& band,
               const std::atomic<bool>& stop)
{
    SmallColorMap map;
    for (int r = band.firstRow; r < band.endRow; ++r) {
        if (stop.load(std::memory_order_relaxed)) return false;
        const uint8_t* p = rows.MemoryRow(r);
        uint8_t* out = indices ? indices + static_cast<size_t>(r) * stride : nullptr;
        for (size_t x = 0; x < width; ++x, p += PixelBytes) {
            const int index = map.IndexOf(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16);
            if (index < 0) return false;
            if (out) out[x] = static_cast<uint8_t>(index);
        }
    }
    band.count = map.Count();
    for (int i = 0; i < band.count; ++i) band.colors[static_cast<size_t>(i)] = map.ColorAt(i);
    return true;
}

// Joins the bands' colours in row order. A colour is new to the table exactly in the first band
// that holds it, at its first place there, so the table comes out in the order of first
// appearance over the whole buffer. False at the 257th colour.
bool MergeBands(std::vector<Band>& bands, SmallColorMap& table)
{
    for (Band& band : bands) {
        for (int i = 0; i < band.count; ++i) {
            const int index = table.IndexOf(band.colors[static_cast<size_t>(i)]);
            if (index < 0) return false;
            band.tableIndex[static_cast<size_t>(i)] = static_cast<uint8_t>(index);
        }
    }
    return true;
}

// Packs a row of band indices as table indices at 1, 4 or 8 bits, the first pixel in the high
// bits. `out` may be `indices` itself: each output byte lies at or before the indices it packs.
template <int Depth>
void PackRow(const uint8_t* indices, const uint8_t* tableIndex, size_t width, uint8_t* out)
{
    constexpr size_t kPerByte = 8 / Depth;
    for (size_t x = 0; x < width; x += kPerByte) {
        unsigned byte = 0;
        for (size_t k = 0; k < kPerByte; ++k) {
            byte <<= Depth;
            if (x + k < width) byte |= tableIndex[indices[x + k]];
        }
        out[x / kPerByte] = static_cast<uint8_t>(byte);
    }
}

// Replaces a 32-bit bitmap by a 24-bit one with the same pixels and row order.
void ReduceToTrueColor(ImageBitmap& bitmap)
{
    ImageBitmap reduced = ImageBitmap::Create(bitmap.Width(), bitmap.Height(), 24, bitmap.IsTopDown());
    if (reduced && GetDibBits(bitmap, 24, bitmap.IsTopDown(), reduced.Bits(), reduced.ImageSize()))
        bitmap = std::move(reduced);
}

// Runs body(b) for every band: inline for a single band, where starting threads would cost
// more than the work.
template <typename Body>
void ForEachBand(size_t bands, const Body& body)
{
    if (bands == 1) body(size_t{0});
    else tbb::parallel_for(size_t{0}, bands, body);
}

std::vector<Band> MakeBands(int width, int height)
{
    const int rowsPerBand = static_cast<int>(std::max<size_t>(1, kBandPixels / static_cast<size_t>(width)));
    std::vector<Band> bands(static_cast<size_t>((height + rowsPerBand - 1) / rowsPerBand));
    for (size_t b = 0; b < bands.size(); ++b) {
        bands[b].firstRow = static_cast<int>(b) * rowsPerBand;
        bands[b].endRow = std::min(height, bands[b].firstRow + rowsPerBand);
    }
    return bands;
}

int Minimize(ImageBitmap& bitmap)
{
    const int currentDepth = bitmap.BitCount();
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    const size_t rowLength = static_cast<size_t>(width);

    const ColorRows rows(bitmap);
    if (!rows.IsValid()) return kTrueColorResult;
    std::vector<Band> bands = MakeBands(width, height);
    // The band indices of every pixel are written straight into the rows of an 8-bit result, so
    // packing needs no second lookup and no buffer of its own: an 8-bit result is then remapped
    // in place. Without it the colours are still counted, and the bitmap stays as it is.
    ImageBitmap staging = currentDepth > 1 ? ImageBitmap::Create(width, height, 8, bitmap.IsTopDown()) : ImageBitmap();

    std::atomic<bool> overflow{false};
    ForEachBand(bands.size(), [&](size_t b) {
        uint8_t* indices = staging ? staging.Bits() : nullptr;
        const size_t stride = staging.Stride();
        const bool counted = rows.PixelBytes() == 4 ? CountBand<4>(rows, rowLength, indices, stride, bands[b], overflow)
                                                    : CountBand<3>(rows, rowLength, indices, stride, bands[b], overflow);
        if (!counted) overflow.store(true, std::memory_order_relaxed);
    });
    SmallColorMap table;
    if (overflow.load() || !MergeBands(bands, table)) {
        if (currentDepth > 24) ReduceToTrueColor(bitmap);
        return kTrueColorResult;
    }

    const int colors = table.Count();
    const int newDepth = colors <= 2 ? 1 : colors <= 16 ? 4 : 8;
    if (newDepth >= currentDepth || !staging) return colors;

    std::vector<RgbQuad> colorTable(static_cast<size_t>(colors));
    for (int i = 0; i < colors; ++i) colorTable[static_cast<size_t>(i)] = table.ColorAt(i);
    ImageBitmap reduced = newDepth == 8 ? std::move(staging)
                                        : ImageBitmap::Create(width, height, newDepth, bitmap.IsTopDown(), colorTable);
    if (!reduced) return colors;
    if (newDepth == 8) reduced.SetColorTable(std::move(colorTable));

    ForEachBand(bands.size(), [&](size_t b) {
        const Band& band = bands[b];
        const uint8_t* from = newDepth == 8 ? reduced.Bits() : staging.Bits();
        const size_t fromStride = newDepth == 8 ? reduced.Stride() : staging.Stride();
        for (int r = band.firstRow; r < band.endRow; ++r) {
            const uint8_t* in = from + static_cast<size_t>(r) * fromStride;
            uint8_t* out = reduced.Bits() + static_cast<size_t>(r) * reduced.Stride();
            switch (newDepth) {
            case 1: PackRow<1>(in, band.tableIndex.data(), rowLength, out); break;
            case 4: PackRow<4>(in, band.tableIndex.data(), rowLength, out); break;
            default: PackRow<8>(in, band.tableIndex.data(), rowLength, out); break;
            }
        }
    });
    bitmap = std::move(reduced);
    return colors;
}

}  // namespace

int MinimizeBitDepth(ImageBitmap& bitmap)
{
    if (bitmap.IsEmpty()) return 2;
    try {
        return Minimize(bitmap);
    } catch (const std::bad_alloc&) {
        return kTrueColorResult;  // the bitmap stays as it was
    }
}

int Rgb555Distance(int16_t a, int16_t b)
{
    // Arithmetic shift: the top field takes bit 15 with its sign.
    const int ar = a >> 10, ag = (a >> 5) & 31, ab = a & 31;
    const int br = b >> 10, bg = (b >> 5) & 31, bb = b & 31;
    return (ar - br) * (ar - br) + (ag - bg) * (ag - bg) + (ab - bb) * (ab - bb);
}

int CompareColorCounts(const void* a, const void* b)
{
    // Compared, not subtracted: counts above 2^31 must not overflow.
    const uint32_t ca = static_cast<const ColorCount*>(a)->count;
    const uint32_t cb = static_cast<const ColorCount*>(b)->count;
    return ca < cb ? 1 : ca > cb ? -1 : 0;
}
