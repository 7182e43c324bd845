#include "appcore/filters/banded_result.h"

#include "appcore/filters/index_packing.h"
#include "appcore/filters/level_map.h"
#include "base/parallel_ranges.h"
#include "imagelayer/pixel_pack.h"
#include "imagelayer/small_color_map.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <numeric>

namespace {

// A band holds about this many pixels: enough rows to share their neighbours' rows, and at the
// cap a few thousand bands to spread over the cores.
constexpr size_t kBandPixels = size_t{1} << 18;
constexpr int kMostColors = SmallColorMap::kMostValues;
constexpr int kMostLevels = 16;
constexpr uint32_t kNoValue = SmallColorMap::kNoValue;

struct Band {
    int firstRow = 0;
    int endRow = 0;
};

int RowsPerBand(int width) { return static_cast<int>(std::max<size_t>(1, kBandPixels / static_cast<size_t>(width))); }

size_t ResultBands(int width, int height)
{
    const int rows = RowsPerBand(width);
    return static_cast<size_t>((height + rows - 1) / rows);
}

Band BandAt(int width, int height, size_t b)
{
    const int rows = RowsPerBand(width);
    Band band;
    band.firstRow = static_cast<int>(b) * rows;
    band.endRow = std::min(height, band.firstRow + rows);
    return band;
}

// Runs body(band) for every band of the result, at once unless one band holds the whole result.
template <typename Body>
void ForEachBand(int width, int height, const Body& body)
{
    const size_t bands = ResultBands(width, height);
    auto run = [&](size_t b) { body(BandAt(width, height, b), b); };
    if (bands == 1) run(size_t{0});
    else ParallelFor(bands, run);
}

// The lowest and the highest value met.
struct Extent {
    uint32_t lowest = kNoValue;
    uint32_t highest = 0;
    void Add(const std::vector<uint32_t>& values)
    {
        // In locals, which the compiler keeps in registers and widens.
        uint32_t lo = lowest, hi = highest;
        for (const uint32_t v : values) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        lowest = lo;
        highest = hi;
    }
    void Add(const Extent& e)
    {
        lowest = std::min(lowest, e.lowest);
        highest = std::max(highest, e.highest);
    }
};

// Adds a row's values to `seen` in the order they appear; false past `most`.
template <typename Map>
bool CountRow(const std::vector<uint32_t>& values, int most, Map& seen)
{
    if constexpr (requires { seen.HoldsAll(values.data(), values.size()); })
        if (seen.HoldsAll(values.data(), values.size())) return true;  // most rows bring nothing new
    uint32_t previous = kNoValue;
    for (const uint32_t v : values) {
        if (v == previous) continue;  // a run is looked up once
        if (seen.IndexOf(v, most) < 0) return false;
        previous = v;
    }
    return true;
}

// The same from indices: a byte is unpacked only the first time the band meets it, which adds
// the values in the order they first appear all the same (an index first met in a byte seen
// before would have been met there). Padding bits after the last pixel are not read.
template <typename Map>
bool CountIndexedRow(const ResultRows::Indexed& row, size_t width, int most, std::array<bool, 256>& seenByte,
                     Map& seen)
{
    const size_t perByte = static_cast<size_t>(8 / row.depth);
    const unsigned mask = (1u << row.depth) - 1;
    auto add = [&](uint8_t byte, size_t pixels) {
        for (size_t k = 0; k < pixels; ++k) {
            const unsigned index = (byte >> (8 - row.depth * static_cast<int>(k + 1))) & mask;
            if (seen.IndexOf(row.valueOfIndex[index], most) < 0) return false;
        }
        return true;
    };
    const size_t wholeBytes = width / perByte;
    for (size_t i = 0; i < wholeBytes; ++i) {
        const uint8_t byte = row.indices[i];
        if (seenByte[byte]) continue;
        seenByte[byte] = true;
        if (!add(byte, perByte)) return false;
    }
    return width % perByte == 0 || add(row.indices[wholeBytes], width % perByte);
}

// The values of each band in the order they first appear in it, each band stopping at its
// `most`th value plus one. False when some band, or all of them together, hold more than `most`:
// `order` then holds no meaning. Otherwise `order` holds them in the order they first appear in
// the whole result. With `extent`, every row is made all the same, for the lowest and the highest
// value of the whole result.
template <typename Map>
bool CountValues(const ResultShape& shape, const MakeResultRows& makeRows, int most, Map& order, Extent* extent)
{
    const size_t bands = ResultBands(shape.width, shape.height);
    std::vector<std::vector<uint32_t>> found(bands);
    std::vector<Extent> extents(bands);
    std::atomic<bool> over{false};
    ForEachBand(shape.width, shape.height, [&](Band band, size_t b) {
        const std::unique_ptr<ResultRows> rows = makeRows();
        std::vector<uint32_t> values(static_cast<size_t>(shape.width));
        Map seen;
        std::array<bool, 256> seenByte{};
        for (int r = band.firstRow; r < band.endRow; ++r) {
            bool counting = !over.load(std::memory_order_relaxed);
            if (!counting && !extent) return;
            ResultRows::Indexed indexed;
            if (!extent && rows->IndexedRow(r, indexed)) {
                counting = CountIndexedRow(indexed, static_cast<size_t>(shape.width), most, seenByte, seen);
            } else {
                rows->Row(r, values.data());
                counting = counting && CountRow(values, most, seen);
                // Values counted give the extent below; once counting stops, the rows give it.
                if (extent && !counting) extents[b].Add(values);
            }
            if (!counting) over.store(true, std::memory_order_relaxed);
        }
        found[b].resize(static_cast<size_t>(seen.Count()));
        for (int i = 0; i < seen.Count(); ++i) found[b][static_cast<size_t>(i)] = seen.ColorAt(i);
        extents[b].Add(found[b]);
    });
    if (extent)
        for (const Extent& e : extents) extent->Add(e);
    if (over.load()) return false;
    // A value is new to the whole result in the first band that holds it, at its first place there.
    for (const auto& values : found)
        for (const uint32_t v : values)
            if (order.IndexOf(v, most) < 0) return false;
    return true;
}

ByteMap IdentityBytes()
{
    ByteMap bytes;
    std::iota(bytes.begin(), bytes.end(), uint8_t{0});
    return bytes;
}

// The byte each value of a row becomes in the result: a colour's index in the count's order, or
// byteOf[level] for levels and bits.
class ValueBytes {
public:
    explicit ValueBytes(const SmallColorMap& colors) : colors_(&colors) {}
    explicit ValueBytes(const ByteMap& byteOf) : byteOf_(byteOf), identity_(byteOf == IdentityBytes()) {}

    uint8_t Of(uint32_t value) const
    {
        return static_cast<uint8_t>(colors_ ? colors_->Find(value) : byteOf_[value & 0xFF]);
    }
    void Row(const uint32_t* values, size_t width, uint8_t* bytes) const
    {
        if (identity_) {  // a plain narrowing, which the compiler widens
            for (size_t x = 0; x < width; ++x) bytes[x] = static_cast<uint8_t>(values[x]);
            return;
        }
        if (!colors_) {
            for (size_t x = 0; x < width; ++x) bytes[x] = byteOf_[values[x] & 0xFF];
            return;
        }
        uint32_t previous = kNoValue;
        uint8_t index = 0;
        for (size_t x = 0; x < width; ++x) {
            if (values[x] != previous) {  // a run is looked up once
                previous = values[x];
                index = static_cast<uint8_t>(colors_->Find(previous));
            }
            bytes[x] = index;
        }
    }

private:
    const SmallColorMap* colors_ = nullptr;
    ByteMap byteOf_{};
    bool identity_ = false;
};

// Makes every row again and writes it at `depth` (1, 4 or 8) bits through `bytes`. A palettised
// row goes through a table of its indices: no value is looked up per pixel.
ImageBitmap PackRows(const ResultShape& shape, const MakeResultRows& makeRows, int depth,
                     const std::vector<RgbQuad>& table, const ValueBytes& bytes)
{
    ImageBitmap result = ImageBitmap::Create(shape.width, shape.height, depth, false, table);
    if (!result) return result;
    const size_t width = static_cast<size_t>(shape.width);
    ForEachBand(shape.width, shape.height, [&](Band band, size_t) {
        const std::unique_ptr<ResultRows> rows = makeRows();
        std::vector<uint32_t> values(width);
        std::vector<uint8_t> rowBytes(width);
        IndexExpansion<uint8_t> byteOfIndex;
        const uint32_t* indexedValues = nullptr;
        for (int r = band.firstRow; r < band.endRow; ++r) {
            uint8_t* out = result.Bits() + static_cast<size_t>(r) * result.Stride();
            uint8_t* target = depth == 8 ? out : rowBytes.data();
            ResultRows::Indexed indexed;
            if (rows->IndexedRow(r, indexed)) {
                if (indexedValues != indexed.valueOfIndex) {
                    indexedValues = indexed.valueOfIndex;
                    ByteMap byteOf;
                    for (size_t i = 0; i < 256; ++i) byteOf[i] = bytes.Of(indexedValues[i]);
                    byteOfIndex = IndexExpansion<uint8_t>(indexed.depth, byteOf.data());
                }
                byteOfIndex.Row(indexed.indices, width, target);
            } else {
                rows->Row(r, values.data());
                bytes.Row(values.data(), width, target);
            }
            if (depth != 8) PackBytes(rowBytes.data(), width, depth, out);
        }
    });
    return result;
}

// Colours: the fewest bits up to 256 of them in the order they first appear, else 24 bits.
ImageBitmap MakeColors(const ResultShape& shape, const MakeResultRows& makeRows)
{
    SmallColorMap order;
    if (CountValues(shape, makeRows, kMostColors, order, nullptr)) {
        std::vector<RgbQuad> table(static_cast<size_t>(order.Count()));
        for (int i = 0; i < order.Count(); ++i) table[static_cast<size_t>(i)] = order.ColorAt(i);
        return PackRows(shape, makeRows, DepthFor(order.Count()), table, ValueBytes(order));
    }
    ImageBitmap result = ImageBitmap::Create(shape.width, shape.height, 24, false);
    if (!result) return result;
    const size_t width = static_cast<size_t>(shape.width);
    ForEachBand(shape.width, shape.height, [&](Band band, size_t) {
        const std::unique_ptr<ResultRows> rows = makeRows();
        std::vector<uint32_t> values(width);
        for (int r = band.firstRow; r < band.endRow; ++r) {
            rows->Row(r, values.data());
            Pack24(values.data(), width, result.Bits() + static_cast<size_t>(r) * result.Stride());
        }
    });
    return result;
}

// Levels: the fewest bits up to 16 of them, else 8 bits with the form's table. A stretch needs
// the lowest and the highest level of the whole result: the count finds them.
ImageBitmap MakeLevels(const ResultShape& shape, const MakeResultRows& makeRows)
{
    LevelMap order;
    Extent extent;
    const bool counted = CountValues(shape, makeRows, kMostLevels, order, shape.stretch ? &extent : nullptr);
    const ByteMap level = shape.stretch ? shape.stretch(static_cast<int>(extent.lowest), static_cast<int>(extent.highest))
                                        : IdentityBytes();
    if (!counted) return PackRows(shape, makeRows, 8, shape.table, ValueBytes(level));
    std::vector<RgbQuad> table(static_cast<size_t>(order.Count()));
    ByteMap indexOf{};
    for (int i = 0; i < order.Count(); ++i) {
        table[static_cast<size_t>(i)] = shape.table[level[order.ColorAt(i) & 0xFF]];
        indexOf[order.ColorAt(i) & 0xFF] = static_cast<uint8_t>(i);
    }
    return PackRows(shape, makeRows, DepthFor(order.Count()), table, ValueBytes(indexOf));
}

}  // namespace

ImageBitmap MakeBandedResult(const ResultShape& shape, const MakeResultRows& makeRows)
{
    if (shape.width <= 0 || shape.height <= 0) return {};
    switch (shape.form) {
    case ResultForm::Colors: return MakeColors(shape, makeRows);
    case ResultForm::Levels: return MakeLevels(shape, makeRows);
    default: return PackRows(shape, makeRows, 1, shape.table, ValueBytes(IdentityBytes()));  // never counted
    }
}
