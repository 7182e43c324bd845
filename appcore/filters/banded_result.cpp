#include "appcore/filters/banded_result.h"

#include "base/parallel_ranges.h"
#include "imagelayer/small_color_map.h"

#include <algorithm>
#include <array>
#include <atomic>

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

Band BandAt(int width, int height, size_t b)
{
    const int rows = RowsPerBand(width);
    Band band;
    band.firstRow = static_cast<int>(b) * rows;
    band.endRow = std::min(height, band.firstRow + rows);
    return band;
}

// Runs body(b) for every band, at once unless one band holds the whole result.
template <typename Body>
void ForEachBand(size_t bands, const Body& body)
{
    if (bands == 1) body(size_t{0});
    else ParallelFor(bands, body);
}

// Adds row r's values to `seen` in the order they appear; false past `most`.
bool CountRow(ResultRows& rows, int r, std::vector<uint32_t>& values, int most, SmallColorMap& seen)
{
    rows.Row(r, values.data());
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
bool CountIndexedRow(const ResultRows::Indexed& row, size_t width, int most, std::array<bool, 256>& seenByte,
                     SmallColorMap& seen)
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
// the whole result.
bool CountValues(const ResultShape& shape, const MakeResultRows& makeRows, int most, SmallColorMap& order)
{
    const size_t bands = ResultBands(shape.width, shape.height);
    std::vector<std::vector<uint32_t>> found(bands);
    std::atomic<bool> over{false};
    ForEachBand(bands, [&](size_t b) {
        const Band band = BandAt(shape.width, shape.height, b);
        const std::unique_ptr<ResultRows> rows = makeRows();
        std::vector<uint32_t> values(static_cast<size_t>(shape.width));
        SmallColorMap seen;
        std::array<bool, 256> seenByte{};
        for (int r = band.firstRow; r < band.endRow; ++r) {
            if (over.load(std::memory_order_relaxed)) return;
            ResultRows::Indexed indexed;
            const bool counted = rows->IndexedRow(r, indexed)
                                     ? CountIndexedRow(indexed, static_cast<size_t>(shape.width), most, seenByte, seen)
                                     : CountRow(*rows, r, values, most, seen);
            if (!counted) {
                over.store(true, std::memory_order_relaxed);
                return;
            }
        }
        found[b].resize(static_cast<size_t>(seen.Count()));
        for (int i = 0; i < seen.Count(); ++i) found[b][static_cast<size_t>(i)] = seen.ColorAt(i);
    });
    if (over.load()) return false;
    // A value is new to the whole result in the first band that holds it, at its first place there.
    for (const auto& values : found)
        for (const uint32_t v : values)
            if (order.IndexOf(v, most) < 0) return false;
    return true;
}

// Packs `width` indices index(x) at Depth bits, the first pixel in the high bits.
template <int Depth, typename Index>
void PackRow(size_t width, const Index& index, uint8_t* out)
{
    constexpr size_t kPerByte = 8 / Depth;
    for (size_t x = 0; x < width; x += kPerByte) {
        unsigned byte = 0;
        const size_t end = std::min(width, x + kPerByte);
        for (size_t k = x; k < end; ++k) byte |= index(k) << (8 - Depth * (k - x + 1));
        out[x / kPerByte] = static_cast<uint8_t>(byte);
    }
}

template <typename Index>
void PackRowAt(int depth, size_t width, const Index& index, uint8_t* out)
{
    switch (depth) {
    case 1: PackRow<1>(width, index, out); break;
    case 4: PackRow<4>(width, index, out); break;
    default: PackRow<8>(width, index, out); break;
    }
}

// Makes every row again and writes it into `result` through write(values, row).
template <typename Write>
void WriteRows(const ResultShape& shape, const MakeResultRows& makeRows, ImageBitmap& result, const Write& write)
{
    ForEachBandRow(shape.width, shape.height, makeRows, [&](size_t, int r, const uint32_t* values) {
        write(values, result.Bits() + static_cast<size_t>(r) * result.Stride());
    });
}

// The values at the fewest bits, with their colours in the order they first appear.
ImageBitmap PackCounted(const ResultShape& shape, const MakeResultRows& makeRows, const SmallColorMap& order)
{
    std::vector<RgbQuad> table(static_cast<size_t>(order.Count()));
    for (int i = 0; i < order.Count(); ++i)
        table[static_cast<size_t>(i)] = shape.form == ResultForm::Colors ? order.ColorAt(i) : shape.table[order.ColorAt(i)];
    const int depth = DepthFor(order.Count());
    ImageBitmap result = ImageBitmap::Create(shape.width, shape.height, depth, false, table);
    if (!result) return result;
    const size_t width = static_cast<size_t>(shape.width);
    ForEachBand(ResultBands(shape.width, shape.height), [&](size_t b) {
        const Band band = BandAt(shape.width, shape.height, b);
        const std::unique_ptr<ResultRows> rows = makeRows();
        std::vector<uint32_t> values(width);
        std::array<unsigned, 256> tableIndexOf{};
        const uint32_t* indexedValues = nullptr;
        for (int r = band.firstRow; r < band.endRow; ++r) {
            uint8_t* out = result.Bits() + static_cast<size_t>(r) * result.Stride();
            ResultRows::Indexed indexed;
            if (rows->IndexedRow(r, indexed)) {
                // Indices go through one table: no value is looked up per pixel.
                if (indexedValues != indexed.valueOfIndex) {
                    indexedValues = indexed.valueOfIndex;
                    for (size_t i = 0; i < 256; ++i) tableIndexOf[i] = static_cast<unsigned>(order.Find(indexedValues[i]));
                }
                // 8 / depth pixels a byte, as shifts: a division per pixel would cost more than the rest.
                const int byteShift = indexed.depth == 1 ? 3 : indexed.depth == 4 ? 1 : 0;
                const size_t inByte = (size_t{1} << byteShift) - 1;
                const unsigned mask = (1u << indexed.depth) - 1;
                PackRowAt(depth, width, [&](size_t x) {
                    const int shift = 8 - indexed.depth * (static_cast<int>(x & inByte) + 1);
                    return tableIndexOf[(indexed.indices[x >> byteShift] >> shift) & mask];
                }, out);
                continue;
            }
            rows->Row(r, values.data());
            uint32_t previous = kNoValue;
            unsigned index = 0;
            PackRowAt(depth, width, [&](size_t x) {
                if (values[x] != previous) {
                    previous = values[x];
                    index = static_cast<unsigned>(order.Find(previous));
                }
                return index;
            }, out);
        }
    });
    return result;
}

// The values as they are: a 1-bit or 8-bit result with the form's table, or 24-bit colours.
ImageBitmap WriteUncounted(const ResultShape& shape, const MakeResultRows& makeRows)
{
    const size_t width = static_cast<size_t>(shape.width);
    if (shape.form == ResultForm::Colors) {
        ImageBitmap result = ImageBitmap::Create(shape.width, shape.height, 24, false);
        if (!result) return result;
        WriteRows(shape, makeRows, result, [&](const uint32_t* values, uint8_t* out) {
            for (size_t x = 0; x < width; ++x, out += 3) {
                out[0] = static_cast<uint8_t>(values[x]);
                out[1] = static_cast<uint8_t>(values[x] >> 8);
                out[2] = static_cast<uint8_t>(values[x] >> 16);
            }
        });
        return result;
    }
    const int depth = shape.form == ResultForm::Bits ? 1 : 8;
    ImageBitmap result = ImageBitmap::Create(shape.width, shape.height, depth, false, shape.table);
    if (!result) return result;
    WriteRows(shape, makeRows, result, [&](const uint32_t* values, uint8_t* out) {
        PackRowAt(depth, width, [&](size_t x) { return values[x]; }, out);
    });
    return result;
}

}  // namespace

size_t ResultBands(int width, int height)
{
    if (width <= 0 || height <= 0) return 0;
    const int rows = RowsPerBand(width);
    return static_cast<size_t>((height + rows - 1) / rows);
}

void ForEachBandRow(int width, int height, const MakeResultRows& makeRows,
                    const std::function<void(size_t band, int r, const uint32_t* values)>& visit)
{
    ForEachBand(ResultBands(width, height), [&](size_t b) {
        const Band band = BandAt(width, height, b);
        const std::unique_ptr<ResultRows> rows = makeRows();
        std::vector<uint32_t> values(static_cast<size_t>(width));
        for (int r = band.firstRow; r < band.endRow; ++r) {
            rows->Row(r, values.data());
            visit(b, r, values.data());
        }
    });
}

ImageBitmap MakeBandedResult(const ResultShape& shape, const MakeResultRows& makeRows)
{
    if (shape.width <= 0 || shape.height <= 0) return {};
    if (shape.form != ResultForm::Bits) {
        SmallColorMap order;
        if (CountValues(shape, makeRows, shape.form == ResultForm::Colors ? kMostColors : kMostLevels, order))
            return PackCounted(shape, makeRows, order);
    }
    return WriteUncounted(shape, makeRows);
}
