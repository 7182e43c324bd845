#include "imagelayer/bitdepth.h"

#include "imagelayer/color_rows.h"
#include "imagelayer/small_color_map.h"
#include "base/checked_size.h"
#include "base/parallel_ranges.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int kTrueColorResult = 1 << 24;
constexpr int kMaxColors = 256;
// Rows are counted in parallel bands of about this many pixels.
constexpr size_t kBandPixels = size_t{1} << 16;
// The first rows, up to about this many pixels, are counted alone first: most true-colour
// images show their 257th colour there, and their colours seed every band's map.
constexpr size_t kProbePixels = size_t{1} << 12;
constexpr uint32_t kNoColor = SmallColorMap::kNoValue;

// One band of rows (memory order). Its map starts from the probe's colours, so those keep their
// table index; after the merge, tableIndex says where each colour the band added stands in the
// whole image's table.
struct Band {
    int firstRow = 0;
    int endRow = 0;
    int count = 0;
    bool remap = false;  // some index of the band differs from its table index
    std::array<uint32_t, kMaxColors> colors;
    std::array<uint8_t, kMaxColors> tableIndex;
    // A palette source's index -> the band's colour index; -1 until the band meets the index.
    std::array<int16_t, kMaxColors> fromSource;
};

// Blue | green << 8 | red << 16 of the pixel at p. A 4-byte load is used where the byte after
// the pixel's three still lies in the row.
template <int PixelBytes, bool Wide>
uint32_t ColorAt(const uint8_t* p)
{
    if constexpr (PixelBytes == 4 || Wide) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v & 0xFFFFFF;
    } else {
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    }
}

// Index x of a row of Depth-bit indices, the first pixel in the high bits.
template <int Depth>
unsigned IndexAt(const uint8_t* row, size_t x)
{
    constexpr size_t kPerByte = 8 / Depth;
    return (row[x / kPerByte] >> (8 - Depth * (x % kPerByte + 1))) & ((1u << Depth) - 1);
}

// Counts rows [firstRow, endRow) into `map` and writes each pixel's index in it to `indices`
// (one byte a pixel, `stride` bytes a row) unless that is null. A run of one colour is looked up
// once. False at the map's 257th colour or when another band found one.
template <int PixelBytes>
bool CountRows(const ColorRows& rows, size_t width, int firstRow, int endRow, uint8_t* indices, size_t stride,
               SmallColorMap& map, const std::atomic<bool>& stop)
{
    for (int r = firstRow; r < endRow; ++r) {
        if (stop.load(std::memory_order_relaxed)) return false;
        const uint8_t* p = rows.MemoryRow(r);
        uint8_t* out = indices ? indices + static_cast<size_t>(r) * stride : nullptr;
        uint32_t previous = kNoColor;
        int index = 0;
        auto visit = [&](size_t x, uint32_t color) {
            if (color != previous) {
                index = map.IndexOf(color);
                if (index < 0) return false;
                previous = color;
            }
            if (out) out[x] = static_cast<uint8_t>(index);
            return true;
        };
        for (size_t x = 0; x + 1 < width; ++x, p += PixelBytes)
            if (!visit(x, ColorAt<PixelBytes, true>(p))) return false;
        if (!visit(width - 1, ColorAt<PixelBytes, false>(p))) return false;
    }
    return true;
}

// Counts the band's rows of a palette source into `map` from their indices, noting in
// band.fromSource where each index lands. An index's colour is looked up when the band first
// meets the index, and a byte of indices is unpacked only the first time its value occurs, so
// the map learns the colours in the order of their first pixels. Padding bits after the last
// pixel of a row are not read.
template <int Depth>
bool CountIndexRows(const ImageBitmap& bitmap, const std::array<uint32_t, kMaxColors>& sourceColors, Band& band,
                    SmallColorMap& map)
{
    constexpr size_t kPerByte = 8 / Depth;
    const size_t width = static_cast<size_t>(bitmap.Width());
    const size_t wholeBytes = width / kPerByte;
    std::array<bool, 256> seenByte{};
    band.fromSource.fill(-1);
    auto meet = [&](unsigned index) {
        if (band.fromSource[index] >= 0) return true;
        const int colorIndex = map.IndexOf(sourceColors[index]);
        if (colorIndex < 0) return false;
        band.fromSource[index] = static_cast<int16_t>(colorIndex);
        return true;
    };
    for (int r = band.firstRow; r < band.endRow; ++r) {
        const uint8_t* row = bitmap.Bits() + static_cast<size_t>(r) * bitmap.Stride();
        for (size_t i = 0; i < wholeBytes; ++i) {
            if (seenByte[row[i]]) continue;
            seenByte[row[i]] = true;
            for (size_t k = 0; k < kPerByte; ++k)
                if (!meet(IndexAt<Depth>(row + i, k))) return false;
        }
        for (size_t x = wholeBytes * kPerByte; x < width; ++x)
            if (!meet(IndexAt<Depth>(row, x))) return false;
    }
    return true;
}

// The colour each index of a palette source shows, as the bitmap reads at 24 bits: its table
// entry without the fourth byte, black beyond the table.
std::array<uint32_t, kMaxColors> SourceColors(const ImageBitmap& bitmap)
{
    std::array<uint32_t, kMaxColors> colors{};
    const auto& table = bitmap.ColorTable();
    for (size_t i = 0; i < std::min<size_t>(table.size(), kMaxColors); ++i) colors[i] = table[i] & 0xFFFFFF;
    return colors;
}

// Joins the bands' new colours in row order. A colour is new to the table exactly in the first
// band that holds it, at its first place there, so the table comes out in the order of first
// appearance over the whole buffer. False at the 257th colour.
bool MergeBands(std::vector<Band>& bands, int seeded, SmallColorMap& table)
{
    for (Band& band : bands) {
        for (int i = seeded; i < band.count; ++i) {
            const int index = table.IndexOf(band.colors[static_cast<size_t>(i)]);
            if (index < 0) return false;
            band.tableIndex[static_cast<size_t>(i)] = static_cast<uint8_t>(index);
            band.remap = band.remap || index != i;
        }
    }
    return true;
}

// Packs a row of SourceDepth-bit indices through `toTable` as table indices at Depth bits, the
// first pixel in the high bits. `out` may be `in` itself when both are 8 bits: each output byte
// lies at or before the indices it packs.
template <int SourceDepth, int Depth>
void PackRow(const uint8_t* in, const uint8_t* toTable, size_t width, uint8_t* out)
{
    constexpr size_t kPerByte = 8 / Depth;
    for (size_t x = 0; x < width; x += kPerByte) {
        unsigned byte = 0;
        for (size_t k = 0; k < kPerByte; ++k) {
            byte <<= Depth;
            if (x + k < width) byte |= toTable[IndexAt<SourceDepth>(in, x + k)];
        }
        out[x / kPerByte] = static_cast<uint8_t>(byte);
    }
}

template <int SourceDepth, int Depth>
void PackRows(const uint8_t* from, size_t fromStride, const Band& band, const uint8_t* toTable, ImageBitmap& to)
{
    const size_t width = static_cast<size_t>(to.Width());
    for (int r = band.firstRow; r < band.endRow; ++r)
        PackRow<SourceDepth, Depth>(from + static_cast<size_t>(r) * fromStride, toTable, width,
                                    to.Bits() + static_cast<size_t>(r) * to.Stride());
}

// Packs the band's rows of indices at `sourceDepth` bits into `to`, at its lower depth.
void PackBand(const uint8_t* from, size_t fromStride, int sourceDepth, const Band& band, const uint8_t* toTable,
              ImageBitmap& to)
{
    switch (sourceDepth * 10 + to.BitCount()) {
    case 41: PackRows<4, 1>(from, fromStride, band, toTable, to); break;
    case 81: PackRows<8, 1>(from, fromStride, band, toTable, to); break;
    case 84: PackRows<8, 4>(from, fromStride, band, toTable, to); break;
    case 88: PackRows<8, 8>(from, fromStride, band, toTable, to); break;
    default: break;
    }
}

// Replaces a 32-bit bitmap by a 24-bit one with the same pixels and row order.
void ReduceToTrueColor(ImageBitmap& bitmap)
{
    ImageBitmap reduced = ImageBitmap::Create(bitmap.Width(), bitmap.Height(), 24, bitmap.IsTopDown());
    if (reduced && GetDibBits(bitmap, 24, bitmap.IsTopDown(), reduced.Bits(), reduced.ImageSize()))
        bitmap = std::move(reduced);
}

// Runs body(b) for the bands listed in `which`, inline for a small image where starting threads
// would cost more than the work.
template <typename Body>
void ForEachBand(const std::vector<size_t>& which, bool inlineRun, const Body& body)
{
    if (inlineRun || which.size() == 1) {
        for (size_t b : which) body(b);
    } else {
        ParallelFor(which.size(), [&](size_t i) { body(which[i]); });
    }
}

std::vector<Band> MakeBands(int width, int height, size_t bandPixels)
{
    const int rowsPerBand = static_cast<int>(std::max<size_t>(1, bandPixels / static_cast<size_t>(width)));
    std::vector<Band> bands(static_cast<size_t>((height + rowsPerBand - 1) / rowsPerBand));
    for (size_t b = 0; b < bands.size(); ++b) {
        bands[b].firstRow = static_cast<int>(b) * rowsPerBand;
        bands[b].endRow = std::min(height, bands[b].firstRow + rowsPerBand);
    }
    return bands;
}

std::vector<size_t> AllBands(size_t n)
{
    std::vector<size_t> all(n);
    for (size_t b = 0; b < n; ++b) all[b] = b;
    return all;
}

bool RunsInline(const ImageBitmap& bitmap)
{
    return static_cast<size_t>(bitmap.Width()) * static_cast<size_t>(bitmap.Height()) < kParallelPixels;
}

std::vector<RgbQuad> TableOf(const SmallColorMap& table)
{
    std::vector<RgbQuad> colors(static_cast<size_t>(table.Count()));
    for (int i = 0; i < table.Count(); ++i) colors[static_cast<size_t>(i)] = table.ColorAt(i);
    return colors;
}

// Counts the colours of the whole bitmap into `table` in the order one pass over the rows in
// memory order meets them: the first rows alone (the probe), then `bands` in parallel, each from
// the probe's colours, merged in row order. count(band, map, stop) counts the band's rows into
// map; `afterProbe` runs once the probe found at most 256 colours. False at the 257th colour.
template <typename Count, typename AfterProbe>
bool CountColors(const ImageBitmap& bitmap, size_t bandPixels, const Count& count, const AfterProbe& afterProbe,
                 std::vector<Band>& bands, SmallColorMap& table)
{
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    std::atomic<bool> overflow{false};
    SmallColorMap seed;
    Band probe;
    probe.endRow = static_cast<int>(std::min<size_t>(
        static_cast<size_t>(height), std::max<size_t>(1, kProbePixels / static_cast<size_t>(width))));
    if (!count(probe, seed, overflow)) return false;
    afterProbe();
    const int seeded = seed.Count();

    bands = MakeBands(width, height, bandPixels);
    ForEachBand(AllBands(bands.size()), RunsInline(bitmap), [&](size_t b) {
        Band& band = bands[b];
        SmallColorMap map = seed;
        if (!count(band, map, overflow)) {
            overflow.store(true, std::memory_order_relaxed);
            return;
        }
        band.count = map.Count();
        for (int i = 0; i < band.count; ++i) band.colors[static_cast<size_t>(i)] = map.ColorAt(i);
        for (int i = 0; i < seeded; ++i) band.tableIndex[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    });
    table = seed;
    return !overflow.load() && MergeBands(bands, seeded, table);
}

// 16-, 24- and 32-bit sources: counted from their colours.
int MinimizeTrueColor(ImageBitmap& bitmap)
{
    const int currentDepth = bitmap.BitCount();
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    const size_t rowLength = static_cast<size_t>(width);

    const ColorRows rows(bitmap);
    if (!rows.IsValid()) return kTrueColorResult;
    // The band indices of every pixel are written straight into the rows of an 8-bit result, so
    // packing needs no second lookup and no buffer of its own: an 8-bit result is then remapped
    // in place, and only in bands that met colours in another order than the table's. It is
    // taken only after the probe, and without it the colours are still counted and the bitmap
    // stays as it is.
    ImageBitmap staging;
    auto count = [&](Band& band, SmallColorMap& map, const std::atomic<bool>& stop) {
        uint8_t* indices = staging ? staging.Bits() : nullptr;
        return rows.PixelBytes() == 4
                   ? CountRows<4>(rows, rowLength, band.firstRow, band.endRow, indices, staging.Stride(), map, stop)
                   : CountRows<3>(rows, rowLength, band.firstRow, band.endRow, indices, staging.Stride(), map, stop);
    };
    auto takeStaging = [&] { staging = ImageBitmap::Create(width, height, 8, bitmap.IsTopDown()); };
    std::vector<Band> bands;
    SmallColorMap table;
    if (!CountColors(bitmap, kBandPixels, count, takeStaging, bands, table)) {
        if (currentDepth > 24) ReduceToTrueColor(bitmap);
        return kTrueColorResult;
    }

    const int colors = table.Count();
    const int newDepth = DepthFor(colors);
    if (newDepth >= currentDepth || !staging) return colors;

    std::vector<RgbQuad> colorTable = TableOf(table);
    ImageBitmap reduced = newDepth == 8 ? std::move(staging)
                                        : ImageBitmap::Create(width, height, newDepth, bitmap.IsTopDown(), colorTable);
    if (!reduced) return colors;
    if (newDepth == 8) reduced.SetColorTable(std::move(colorTable));

    std::vector<size_t> toPack;
    for (size_t b = 0; b < bands.size(); ++b)
        if (newDepth != 8 || bands[b].remap) toPack.push_back(b);
    const ImageBitmap& from = newDepth == 8 ? reduced : staging;
    ForEachBand(toPack, RunsInline(bitmap), [&](size_t b) {
        PackBand(from.Bits(), from.Stride(), 8, bands[b], bands[b].tableIndex.data(), reduced);
    });
    bitmap = std::move(reduced);
    return colors;
}

// 1-, 4- and 8-bit sources: counted from their indices, so no copy of the picture is made, and
// the reduced bitmap, when there is one, is packed straight from them.
int MinimizePalette(ImageBitmap& bitmap)
{
    const int currentDepth = bitmap.BitCount();
    const std::array<uint32_t, kMaxColors> sourceColors = SourceColors(bitmap);
    auto count = [&](Band& band, SmallColorMap& map, const std::atomic<bool>&) {
        switch (currentDepth) {
        case 1: return CountIndexRows<1>(bitmap, sourceColors, band, map);
        case 4: return CountIndexRows<4>(bitmap, sourceColors, band, map);
        default: return CountIndexRows<8>(bitmap, sourceColors, band, map);
        }
    };
    // A byte of indices costs one lookup, so bands can be long, which keeps their tables few.
    constexpr size_t kIndexBandPixels = size_t{1} << 20;
    std::vector<Band> bands;
    SmallColorMap table;
    // At most 256 indices cannot show a 257th colour.
    if (!CountColors(bitmap, kIndexBandPixels, count, [] {}, bands, table)) return kTrueColorResult;

    const int colors = table.Count();
    const int newDepth = DepthFor(colors);
    if (newDepth >= currentDepth) return colors;
    ImageBitmap reduced =
        ImageBitmap::Create(bitmap.Width(), bitmap.Height(), newDepth, bitmap.IsTopDown(), TableOf(table));
    if (!reduced) return colors;
    ForEachBand(AllBands(bands.size()), RunsInline(bitmap), [&](size_t b) {
        const Band& band = bands[b];
        std::array<uint8_t, kMaxColors> toTable{};
        for (size_t i = 0; i < kMaxColors; ++i)
            if (band.fromSource[i] >= 0) toTable[i] = band.tableIndex[static_cast<size_t>(band.fromSource[i])];
        PackBand(bitmap.Bits(), bitmap.Stride(), currentDepth, band, toTable.data(), reduced);
    });
    bitmap = std::move(reduced);
    return colors;
}

}  // namespace

namespace {

// Rows written so far that take at most this share of the new bitmap move through a buffer of
// their own, so the old bitmap is let go before the new one is made; more go straight across.
constexpr size_t kStashShare = 8;  // an eighth

// Index x of a row of `depth`-bit indices, the first pixel in the high bits.
unsigned IndexOfDepth(const uint8_t* row, size_t x, int depth)
{
    switch (depth) {
    case 1: return IndexAt<1>(row, x);
    case 4: return IndexAt<4>(row, x);
    default: return row[x];
    }
}

// Sets index x of a zeroed row of `depth`-bit indices to `value`.
void PutIndex(uint8_t* row, size_t x, int depth, unsigned value)
{
    switch (depth) {
    case 1: row[x / 8] |= static_cast<uint8_t>((value & 1) << (7 - x % 8)); break;
    case 4: row[x / 2] |= static_cast<uint8_t>((value & 15) << (x % 2 ? 0 : 4)); break;
    default: row[x] = static_cast<uint8_t>(value); break;
    }
}

// Packs one index a byte, each through `map`, into a row of `depth`-bit indices.
template <typename Map>
void PackIndexRow(const uint8_t* in, size_t width, int depth, const Map& map, uint8_t* out)
{
    if (depth == 8) {
        for (size_t x = 0; x < width; ++x) out[x] = static_cast<uint8_t>(map(in[x]));
        return;
    }
    const size_t perByte = depth == 1 ? 8 : 2;
    const unsigned mask = (1u << depth) - 1;
    const size_t whole = width / perByte * perByte;
    if (depth == 4) {
        for (size_t x = 0; x < whole; x += 2) out[x / 2] = static_cast<uint8_t>((map(in[x]) & mask) << 4 | (map(in[x + 1]) & mask));
    } else {
        for (size_t x = 0; x < whole; x += 8) {
            unsigned byte = 0;
            for (size_t k = 0; k < 8; ++k) byte = byte << 1 | (map(in[x + k]) & mask);
            out[x / 8] = static_cast<uint8_t>(byte);
        }
    }
    if (whole < width) {
        unsigned byte = 0;
        for (size_t k = 0; k < perByte; ++k) byte = byte << depth | (whole + k < width ? map(in[whole + k]) & mask : 0);
        out[whole / perByte] = static_cast<uint8_t>(byte);
    }
}

// The shape of the bitmap a band-by-band reduction builds.
struct RowsShape {
    int width, height;
    bool topDown;
};

// Replaces `bitmap` (empty at the start) by a bitmap of `shape` at `depth` with `table`, its
// first `rowsDone` memory rows moved across by move(old row, zeroed new row). False when memory
// runs out.
template <typename MoveRow>
bool MoveRowsTo(ImageBitmap& bitmap, const RowsShape& shape, int rowsDone, int depth, const std::vector<RgbQuad>& table,
                const MoveRow& move)
{
    size_t stride = 0;
    if (!checked::DibStride(shape.width, depth, stride)) return false;
    auto moveRows = [&](uint8_t* to, size_t toStride) {
        ParallelFor(static_cast<size_t>(rowsDone),
                    [&](size_t r) { move(bitmap.Bits() + r * bitmap.Stride(), to + r * toStride); });
    };
    const size_t movedBytes = static_cast<size_t>(rowsDone) * stride;
    std::vector<uint8_t> stash;
    if (movedBytes <= stride * static_cast<size_t>(shape.height) / kStashShare) {
        stash.assign(movedBytes, 0);
        moveRows(stash.data(), stride);
        bitmap.Reset();
    }
    ImageBitmap next = ImageBitmap::Create(shape.width, shape.height, depth, shape.topDown, table);
    if (!next) return false;
    if (bitmap) moveRows(next.Bits(), next.Stride());
    else if (movedBytes > 0) std::memcpy(next.Bits(), stash.data(), movedBytes);
    bitmap = std::move(next);
    return true;
}

// Takes `count` rows `stride` bytes apart through `take`, which makes the next row of `bitmap`
// (it may make the bitmap anew first) and answers false to stop, while no failure stands and
// rows remain. A failed allocation is a failure; a failed reduction keeps no bitmap.
template <typename Take>
bool TakeRows(const uint8_t* rows, size_t stride, int count, int height, int& rowsDone, ReductionFailure& failure,
              ImageBitmap& bitmap, Take take)
{
    try {
        for (int i = 0; i < count && failure == ReductionFailure::None && rowsDone < height; ++i) {
            if (!take(rows + static_cast<size_t>(i) * stride)) break;
            ++rowsDone;
        }
    } catch (const std::bad_alloc&) {
        failure = ReductionFailure::OutOfMemory;
    }
    if (failure != ReductionFailure::None) bitmap.Reset();
    return failure == ReductionFailure::None;
}

}  // namespace

ReducingIndexRows::ReducingIndexRows(int width, int height, bool topDown, int sourceDepth,
                                     std::vector<RgbQuad> sourceTable)
    : width_(width), height_(height), topDown_(topDown), sourceDepth_(sourceDepth), sourceTable_(std::move(sourceTable))
{
    toReduced_.fill(-1);
    for (size_t i = 0; i < std::min<size_t>(sourceTable_.size(), kMaxColors); ++i)
        sourceColors_[i] = sourceTable_[i] & 0xFFFFFF;
    // No depth lies below a 1-bit source's own.
    try {
        MoveTo(1, sourceDepth_ <= 1);
    } catch (const std::bad_alloc&) {
        failure_ = Failure::OutOfMemory;
    }
}

bool ReducingIndexRows::Put(const uint8_t* indices, size_t stride, int count)
{
    return TakeRows(indices, stride, count, height_, rowsDone_, failure_, bitmap_, [&](const uint8_t* row) {
        if (!MeetRow(row)) return false;
        WriteRow(row, bitmap_.Bits() + static_cast<size_t>(rowsDone_) * bitmap_.Stride());
        return true;
    });
}

ImageBitmap ReducingIndexRows::Finish()
{
    if (failure_ != Failure::None) return {};
    if (!sourceForm_) {
        std::vector<RgbQuad> table(colors_.begin(), colors_.end());
        bitmap_.SetColorTable(std::move(table));
    }
    return std::move(bitmap_);
}

// Notes the colours of a row's indices not met before, moving to a deeper form when they need it.
bool ReducingIndexRows::MeetRow(const uint8_t* indices)
{
    for (size_t x = 0; x < static_cast<size_t>(width_) && !sourceForm_; ++x)
        if (toReduced_[indices[x]] < 0 && !Meet(indices[x])) return false;
    return true;
}

bool ReducingIndexRows::Meet(unsigned index)
{
    const uint32_t color = sourceColors_[index];
    const auto found = std::find(colors_.begin(), colors_.end(), color);
    const size_t reduced = static_cast<size_t>(found - colors_.begin());
    if (found != colors_.end()) {
        toReduced_[index] = static_cast<int16_t>(reduced);
        ambiguous_ = ambiguous_ || sourceOf_[reduced] != index;
        return true;
    }
    // Beyond 2 colours a 4-bit source, beyond 16 an 8-bit one, keeps its own form.
    const size_t fewerBits = sourceDepth_ == 8 ? 16 : sourceDepth_ == 4 ? 2 : 0;
    if (colors_.size() == fewerBits) return MoveTo(sourceDepth_, true);
    toReduced_[index] = static_cast<int16_t>(reduced);
    sourceOf_[reduced] = static_cast<uint8_t>(index);
    colors_.push_back(color);
    return colors_.size() == 3 && depth_ == 1 ? MoveTo(4, false) : true;
}

// Makes the bitmap at `depth` (in the source's form: its indices and table) and moves the rows
// written so far into it.
bool ReducingIndexRows::MoveTo(int depth, bool sourceForm)
{
    // Rows of reduced indices go back to their source indices only where each colour was met
    // through one index.
    if (sourceForm && !sourceForm_ && ambiguous_ && rowsDone_ > 0) {
        failure_ = Failure::NeedsWholePicture;
        return false;
    }
    const bool toSource = sourceForm && !sourceForm_;
    const int from = depth_;
    const bool moved = MoveRowsTo(bitmap_, {width_, height_, topDown_}, rowsDone_, depth, sourceForm ? sourceTable_ : std::vector<RgbQuad>{},
                                  [&](const uint8_t* in, uint8_t* out) {
                                      for (size_t x = 0; x < static_cast<size_t>(width_); ++x) {
                                          const unsigned kept = IndexOfDepth(in, x, from);
                                          PutIndex(out, x, depth, toSource ? sourceOf_[kept] : kept);
                                      }
                                  });
    if (!moved) {
        failure_ = Failure::OutOfMemory;
        return false;
    }
    depth_ = depth;
    sourceForm_ = sourceForm;
    return true;
}

void ReducingIndexRows::WriteRow(const uint8_t* indices, uint8_t* out) const
{
    const size_t width = static_cast<size_t>(width_);
    if (sourceForm_ && depth_ == 8) {
        std::memcpy(out, indices, width);
    } else if (sourceForm_) {
        PackIndexRow(indices, width, depth_, [](unsigned index) { return index; }, out);
    } else {
        PackIndexRow(indices, width, depth_, [this](unsigned index) { return static_cast<unsigned>(toReduced_[index]); }, out);
    }
}

struct ReducingColorRows::Colors : SmallColorMap {};

ReducingColorRows::ReducingColorRows(int width, int height, bool topDown)
    : width_(width), height_(height), topDown_(topDown)
{
    try {
        colors_ = std::make_unique<Colors>();
        indices_.resize(static_cast<size_t>(std::max(width, 0)));
        MoveTo(1);
    } catch (const std::bad_alloc&) {
        failure_ = ReductionFailure::OutOfMemory;
    }
}

ReducingColorRows::~ReducingColorRows() = default;

bool ReducingColorRows::Put(const uint8_t* bgr, size_t stride, int count)
{
    const size_t width = static_cast<size_t>(width_);
    return TakeRows(bgr, stride, count, height_, rowsDone_, failure_, bitmap_, [&](const uint8_t* row) {
        if (depth_ < 24) MeetRow(row);
        if (failure_ != ReductionFailure::None) return false;
        uint8_t* out = bitmap_.Bits() + static_cast<size_t>(rowsDone_) * bitmap_.Stride();
        if (depth_ == 24) std::memcpy(out, row, 3 * width);
        else PackIndexRow(indices_.data(), width, depth_, [](unsigned index) { return index; }, out);
        return true;
    });
}

ImageBitmap ReducingColorRows::Finish()
{
    if (failure_ != ReductionFailure::None) return {};
    if (depth_ < 24) bitmap_.SetColorTable(TableOf(*colors_));
    return std::move(bitmap_);
}

// Notes each pixel's table index in indices_, a run of one colour looked up once, moving to a
// deeper form when the colours met need it; at the 257th colour the row needs no indices.
void ReducingColorRows::MeetRow(const uint8_t* bgr)
{
    uint32_t previous = kNoColor;
    int index = 0;
    const size_t last = static_cast<size_t>(width_) - 1;
    for (size_t x = 0; x <= last; ++x, bgr += 3) {
        // A 4-byte load where the byte after the pixel still lies in the row.
        const uint32_t color = x < last ? ColorAt<3, true>(bgr) : ColorAt<3, false>(bgr);
        if (color != previous) {
            index = colors_->IndexOf(color);
            if (index < 0) {
                MoveTo(24);
                return;
            }
            previous = color;
            const int needed = DepthFor(colors_->Count());
            if (needed > depth_ && !MoveTo(needed)) return;
        }
        indices_[x] = static_cast<uint8_t>(index);
    }
}

bool ReducingColorRows::MoveTo(int depth)
{
    const int from = depth_;
    const Colors& colors = *colors_;
    const size_t width = static_cast<size_t>(width_);
    const bool moved = MoveRowsTo(bitmap_, {width_, height_, topDown_}, rowsDone_, depth, {},
                                  [&](const uint8_t* in, uint8_t* out) {
                                      for (size_t x = 0; x < width; ++x) {
                                          const unsigned kept = IndexOfDepth(in, x, from);
                                          if (depth < 24) {
                                              PutIndex(out, x, depth, kept);
                                              continue;
                                          }
                                          const uint32_t color = colors.ColorAt(static_cast<int>(kept));
                                          out[3 * x] = static_cast<uint8_t>(color);
                                          out[3 * x + 1] = static_cast<uint8_t>(color >> 8);
                                          out[3 * x + 2] = static_cast<uint8_t>(color >> 16);
                                      }
                                  });
    if (!moved) {
        failure_ = ReductionFailure::OutOfMemory;
        return false;
    }
    depth_ = depth;
    return true;
}

int MinimizeBitDepth(ImageBitmap& bitmap)
{
    if (bitmap.IsEmpty()) return 2;
    try {
        return bitmap.IsPalettised() ? MinimizePalette(bitmap) : MinimizeTrueColor(bitmap);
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
