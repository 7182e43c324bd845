#include "imagelayer/formats/xpm_decode.h"

#include "imagelayer/bitdepth.h"
#include "imagelayer/bitmap_utils.h"

#include "base/parallel_ranges.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>

namespace {

constexpr size_t kMaxTable = 256;

// The slot of a code of one or two bytes in a direct table.
template <int Cpp>
size_t DirectIndex(const char* code)
{
    const auto* b = reinterpret_cast<const unsigned char*>(code);
    if constexpr (Cpp == 1) return b[0];
    else return size_t{b[0]} << 8 | b[1];
}

struct CodeHash {
    using is_transparent = void;
    size_t operator()(std::string_view code) const { return std::hash<std::string_view>{}(code); }
};

void SetMaskBit(uint8_t* maskRow, int x)
{
    maskRow[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

// A 24-bit pixel from a colour 0x00RRGGBB, whose little-endian bytes are blue, green, red. All
// but a row's last pixel take a 4-byte store; the next pixel overwrites the fourth byte.
void PutPixel24(uint8_t* p, uint32_t color) { std::memcpy(p, &color, 4); }
void PutLastPixel24(uint8_t* p, uint32_t color) { std::memcpy(p, &color, 3); }

}  // namespace

// Codes map to keys, one key per distinct colour value of the definitions ("None" apart from
// black); key 0 is opaque black, which undefined codes read as. Codes of one or two bytes go
// through direct tables composed with what the output needs; longer codes through a hash, asked
// only when the code differs from the one before.
//
// When the definitions hold at most 256 image colours, rows decode to 8 bits with a provisional
// table in key order; Finish puts the table in order of first appearance from the bottom row and
// renumbers the pixels. Otherwise rows decode to 24 bits, and Finish reduces them in the rare case
// that no more than 256 colours were used.
struct XpmPixelDecoder::Impl {
    int width = 0;
    int height = 0;
    int cpp = 0;
    int nextMemoryRow = 0;  // rows arrive top first: the bottom-up bitmap fills downwards
    bool anyNone = false;
    bool palettised = false;

    std::vector<int> colorOfKey{0};
    std::vector<uint32_t> keyOfCode;  // direct, one or two bytes
    std::unordered_map<std::string, uint32_t, CodeHash, std::equal_to<>> keyOfLongCode;

    std::vector<uint8_t> indexOfKey;   // provisional table index, 8-bit output
    std::vector<uint8_t> indexOfCode;  // the same by direct code
    std::vector<uint32_t> colorOfCode;  // image colour by direct code, 24-bit output
    // 24-bit output: which direct codes (or, for long codes, keys) occur, per thread.
    size_t usedSize = 0;
    PerThread<std::vector<uint8_t>> used;
    std::vector<uint8_t> noneOfCode;    // direct codes that are "None"

    ImageBitmap image;
    MaskBitmap mask;

    bool IsNone(uint32_t key) const { return colorOfKey[key] == XpmNoneColor; }
    // The colour the image shows: "None" is black there.
    uint32_t ImageColor(uint32_t key) const { return IsNone(key) ? 0u : static_cast<uint32_t>(colorOfKey[key]); }

    bool Start(const std::vector<XpmColorEntry>& colors)
    {
        std::unordered_map<int, uint32_t> keyOfColor{{0, 0}};
        if (cpp <= 2) keyOfCode.assign(size_t{1} << (8 * cpp), 0);
        for (const XpmColorEntry& entry : colors) {
            auto [it, added] = keyOfColor.emplace(entry.color, static_cast<uint32_t>(colorOfKey.size()));
            if (added) colorOfKey.push_back(entry.color);
            anyNone |= entry.color == XpmNoneColor;
            if (cpp == 1) keyOfCode[DirectIndex<1>(entry.code.data())] = it->second;
            else if (cpp == 2) keyOfCode[DirectIndex<2>(entry.code.data())] = it->second;
            else keyOfLongCode.insert_or_assign(entry.code, it->second);
        }

        // The image colours of all keys, in key order: the provisional table.
        std::vector<RgbQuad> table;
        std::unordered_map<uint32_t, size_t> indexOfColor;
        indexOfKey.assign(colorOfKey.size(), 0);
        for (uint32_t key = 0; key < colorOfKey.size() && table.size() <= kMaxTable; ++key) {
            auto [it, added] = indexOfColor.emplace(ImageColor(key), table.size());
            if (added) table.push_back(ImageColor(key));
            indexOfKey[key] = static_cast<uint8_t>(it->second);  // only used when it fits
        }
        palettised = table.size() <= kMaxTable;

        if (cpp <= 2) {
            const size_t codes = keyOfCode.size();
            if (palettised) {
                indexOfCode.resize(codes);
                for (size_t c = 0; c < codes; ++c) indexOfCode[c] = indexOfKey[keyOfCode[c]];
            } else {
                colorOfCode.resize(codes);
                usedSize = codes;
                for (size_t c = 0; c < codes; ++c) colorOfCode[c] = ImageColor(keyOfCode[c]);
            }
            if (anyNone) {
                noneOfCode.resize(codes);
                for (size_t c = 0; c < codes; ++c) noneOfCode[c] = IsNone(keyOfCode[c]);
            }
        } else if (!palettised) {
            usedSize = colorOfKey.size();
        }

        image = palettised ? ImageBitmap::Create(width, height, 8, false, table)
                           : ImageBitmap::Create(width, height, 24, false);
        if (anyNone) mask = CreateMaskBitmap(width, height, MakeRgbQuad(255, 255, 255));
        nextMemoryRow = height - 1;
        return !image.IsEmpty() && (!anyNone || !mask.IsEmpty());
    }

    // The row kernels, one per code width and output depth.
    template <int Cpp>
    void DirectRow8(const char* codes, uint8_t* out) const
    {
        const uint8_t* index = indexOfCode.data();
        for (int x = 0; x < width; ++x) out[x] = index[DirectIndex<Cpp>(codes + static_cast<size_t>(x) * Cpp)];
    }

    template <int Cpp>
    void DirectRow24(const char* codes, uint8_t* out, uint8_t* used) const
    {
        const uint32_t* color = colorOfCode.data();
        const int last = width - 1;
        for (int x = 0; x < last; ++x) {
            const size_t c = DirectIndex<Cpp>(codes + static_cast<size_t>(x) * Cpp);
            used[c] = 1;
            PutPixel24(out + 3 * static_cast<size_t>(x), color[c]);
        }
        const size_t c = DirectIndex<Cpp>(codes + static_cast<size_t>(last) * Cpp);
        used[c] = 1;
        PutLastPixel24(out + 3 * static_cast<size_t>(last), color[c]);
    }

    template <int Cpp>
    void DirectMaskRow(const char* codes, uint8_t* maskRow) const
    {
        for (int x = 0; x < width; ++x)
            if (noneOfCode[DirectIndex<Cpp>(codes + static_cast<size_t>(x) * Cpp)]) SetMaskBit(maskRow, x);
    }

    // Codes of three or more bytes: the hash is asked at each change of code.
    void LongRow(const char* codes, uint8_t* out, uint8_t* maskRow, uint8_t* used) const
    {
        const size_t step = static_cast<size_t>(cpp);
        const char* previous = nullptr;
        uint32_t key = 0;
        for (int x = 0; x < width; ++x) {
            const char* code = codes + static_cast<size_t>(x) * step;
            if (!previous || std::memcmp(code, previous, step) != 0) {
                const auto it = keyOfLongCode.find(std::string_view(code, step));
                key = it == keyOfLongCode.end() ? 0 : it->second;
                previous = code;
            }
            if (maskRow && IsNone(key)) SetMaskBit(maskRow, x);
            if (palettised) {
                out[x] = indexOfKey[key];
            } else {
                used[key] = 1;
                uint8_t* p = out + 3 * static_cast<size_t>(x);
                if (x + 1 < width) PutPixel24(p, ImageColor(key));
                else PutLastPixel24(p, ImageColor(key));
            }
        }
    }

    uint8_t* UsedTable()
    {
        if (palettised) return nullptr;
        std::vector<uint8_t>& table = used.local();
        if (table.empty()) table.assign(usedSize, 0);
        return table.data();
    }

    // Rows write only their own bytes of the image and the mask, so any number run at once.
    void Row(const char* codes, int memoryRow, uint8_t* usedTable)
    {
        uint8_t* out = image.Bits() + static_cast<size_t>(memoryRow) * image.Stride();
        uint8_t* maskRow = anyNone ? mask.Bits() + static_cast<size_t>(memoryRow) * mask.Stride() : nullptr;
        if (cpp > 2) return LongRow(codes, out, maskRow, usedTable);
        if (cpp == 1) {
            if (palettised) DirectRow8<1>(codes, out);
            else DirectRow24<1>(codes, out, usedTable);
            if (maskRow) DirectMaskRow<1>(codes, maskRow);
        } else {
            if (palettised) DirectRow8<2>(codes, out);
            else DirectRow24<2>(codes, out, usedTable);
            if (maskRow) DirectMaskRow<2>(codes, maskRow);
        }
    }

    void Rows(const char* const* codes, size_t count)
    {
        count = std::min(count, static_cast<size_t>(nextMemoryRow + 1));
        const int top = nextMemoryRow;
        nextMemoryRow -= static_cast<int>(count);
        ForEachRange(count, static_cast<size_t>(width), [&](size_t first, size_t end) {
            uint8_t* usedTable = UsedTable();
            for (size_t i = first; i < end; ++i) Row(codes[i], top - static_cast<int>(i), usedTable);
        });
    }

    // The distinct values of memory rows [first, end) in order of first appearance, stopping
    // once all `provisional` are found.
    void AppearanceIn(int first, int end, size_t provisional, std::vector<uint8_t>& order) const
    {
        bool seen[kMaxTable] = {};
        for (int r = first; r < end && order.size() < provisional; ++r) {
            const uint8_t* p = image.Bits() + static_cast<size_t>(r) * image.Stride();
            for (int x = 0; x < width; ++x) {
                if (seen[p[x]]) continue;
                seen[p[x]] = true;
                order.push_back(p[x]);
            }
        }
    }

    // The provisional table indices in order of first appearance, rows in memory order. Bands
    // of rows are searched a group at a time in parallel and joined in row order: a value is new
    // to the whole exactly in the first band that holds it. Most images show every colour in
    // their first band.
    std::vector<uint8_t> FirstAppearance() const
    {
        const size_t provisional = image.ColorTable().size();
        const int bandRows = static_cast<int>(std::max<size_t>(1, kParallelPixels / static_cast<size_t>(width)));
        const int groupRows = bandRows * 16;
        std::vector<uint8_t> order;
        bool seen[kMaxTable] = {};
        std::vector<std::vector<uint8_t>> bands;
        for (int group = 0; group < height && order.size() < provisional; group += groupRows) {
            const int groupEnd = std::min(height, group + groupRows);
            bands.assign(static_cast<size_t>((groupEnd - group + bandRows - 1) / bandRows), {});
            ForEachRange(bands.size(), kParallelPixels, [&](size_t firstBand, size_t endBand) {
                for (size_t b = firstBand; b < endBand; ++b) {
                    const int first = group + static_cast<int>(b) * bandRows;
                    AppearanceIn(first, std::min(groupEnd, first + bandRows), provisional, bands[b]);
                }
            });
            for (const std::vector<uint8_t>& band : bands)
                for (uint8_t value : band)
                    if (!seen[value]) {
                        seen[value] = true;
                        order.push_back(value);
                    }
        }
        return order;
    }

    // The table in order of first appearance from the bottom row, the pixels renumbered to it.
    void OrderTable()
    {
        const std::vector<uint8_t> order = FirstAppearance();
        const std::vector<RgbQuad>& provisional = image.ColorTable();
        std::vector<RgbQuad> table(order.size());
        uint8_t renumber[kMaxTable] = {};
        bool identity = true;
        for (size_t i = 0; i < order.size(); ++i) {
            table[i] = provisional[order[i]];
            renumber[order[i]] = static_cast<uint8_t>(i);
            identity &= order[i] == i;
        }
        if (!identity) {
            ForEachRange(static_cast<size_t>(height), static_cast<size_t>(width), [&](size_t first, size_t end) {
                for (size_t r = first; r < end; ++r) {
                    uint8_t* p = image.Bits() + r * image.Stride();
                    for (int x = 0; x < width; ++x) p[x] = renumber[p[x]];
                }
            });
        }
        image.SetColorTable(std::move(table));
    }

    // The number of distinct colours the 24-bit rows hold, counted up to 257.
    size_t UsedColors()
    {
        std::vector<uint8_t> any(usedSize, 0);
        used.combine_each([&](const std::vector<uint8_t>& table) {
            for (size_t i = 0; i < table.size(); ++i) any[i] |= table[i];
        });
        std::unordered_map<uint32_t, bool> colors;
        for (size_t i = 0; i < usedSize && colors.size() <= kMaxTable; ++i)
            if (any[i]) colors.emplace(cpp <= 2 ? colorOfCode[i] : ImageColor(static_cast<uint32_t>(i)), true);
        return colors.size();
    }

    void Finish()
    {
        if (palettised) {
            OrderTable();
            if (image.ColorTable().size() <= 16) MinimizeBitDepth(image);
        } else if (UsedColors() <= kMaxTable) {
            MinimizeBitDepth(image);
        }
    }
};

XpmPixelDecoder::XpmPixelDecoder() = default;
XpmPixelDecoder::~XpmPixelDecoder() = default;

bool XpmPixelDecoder::Start(const std::vector<XpmColorEntry>& colors, int width, int height, int charsPerPixel)
{
    impl_ = std::make_unique<Impl>();
    impl_->width = width;
    impl_->height = height;
    impl_->cpp = charsPerPixel;
    if (!impl_->Start(colors)) {
        impl_.reset();
        return false;
    }
    return true;
}

void XpmPixelDecoder::Rows(const char* const* codes, size_t count)
{
    if (impl_) impl_->Rows(codes, count);
}

bool XpmPixelDecoder::Finish(ImageBitmap& image, MaskBitmap& mask)
{
    if (!impl_) return false;
    impl_->Finish();
    image = std::move(impl_->image);
    mask = std::move(impl_->mask);
    impl_.reset();
    return true;
}

void XpmPixelDecoder::Reset() { impl_.reset(); }
