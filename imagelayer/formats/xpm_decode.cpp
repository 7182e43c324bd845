#include "imagelayer/formats/xpm_decode.h"

#include "imagelayer/bitdepth.h"
#include "imagelayer/bitmap_utils.h"

#include <string_view>
#include <unordered_map>

namespace {

// Pixel code -> key, the last definition of a code winning. A key stands for one colour value
// of the definitions ("None" apart from black); key 0 is opaque black, which undefined codes
// read as. Codes of one or two characters index a table directly, longer ones go through a hash.
class CodeKeys {
public:
    CodeKeys(const std::vector<XpmColorEntry>& colors, int charsPerPixel) : cpp_(charsPerPixel)
    {
        colorOfKey_.push_back(0);
        std::unordered_map<int, int> keyOfColor{{0, 0}};
        if (cpp_ <= 2) direct_.assign(size_t{1} << (8 * cpp_), 0);
        for (const XpmColorEntry& entry : colors) {
            auto [it, added] = keyOfColor.emplace(entry.color, static_cast<int>(colorOfKey_.size()));
            if (added) colorOfKey_.push_back(entry.color);
            if (cpp_ <= 2) direct_[DirectIndex(entry.code.data())] = it->second;
            else hashed_[entry.code] = it->second;
        }
    }

    int operator()(const char* code) const
    {
        if (cpp_ <= 2) return direct_[DirectIndex(code)];
        const auto it = hashed_.find(std::string_view(code, static_cast<size_t>(cpp_)));
        return it == hashed_.end() ? 0 : it->second;
    }

    size_t KeyCount() const { return colorOfKey_.size(); }
    bool IsNone(int key) const { return colorOfKey_[static_cast<size_t>(key)] == XpmNoneColor; }
    // The colour the image shows: "None" is black there.
    RgbQuad ImageColor(int key) const { return IsNone(key) ? 0 : static_cast<RgbQuad>(colorOfKey_[static_cast<size_t>(key)]); }

private:
    size_t DirectIndex(const char* code) const
    {
        const auto* b = reinterpret_cast<const unsigned char*>(code);
        return cpp_ == 1 ? b[0] : size_t{b[0]} << 8 | b[1];
    }

    int cpp_;
    std::vector<int> colorOfKey_;
    std::vector<int> direct_;
    std::unordered_map<std::string_view, int> hashed_;
};

// Walks every pixel's key, rows in bitmap memory order (bottom row first), with the row's
// memory index; the code width is fixed per instantiation where it can be.
template <int Cpp, class Visit>
void ForEachKeyOf(const XpmLists& lists, const CodeKeys& keys, int width, int height, int cpp, Visit& visit)
{
    const int step = Cpp ? Cpp : cpp;
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(step);
    for (int memoryRow = 0; memoryRow < height; ++memoryRow) {
        const char* code = lists.rows.data() + static_cast<size_t>(height - 1 - memoryRow) * rowBytes;
        if (!visit.StartRow(memoryRow)) return;
        for (int x = 0; x < width; ++x, code += step) visit.Pixel(x, keys(code));
    }
}

template <class Visit>
void ForEachKey(const XpmLists& lists, const CodeKeys& keys, int width, int height, int cpp, Visit&& visit)
{
    if (cpp == 1) ForEachKeyOf<1>(lists, keys, width, height, cpp, visit);
    else if (cpp == 2) ForEachKeyOf<2>(lists, keys, width, height, cpp, visit);
    else ForEachKeyOf<0>(lists, keys, width, height, cpp, visit);
}

// The image colours in order of first appearance, up to 257 of them.
struct FirstAppearance {
    const CodeKeys& keys;
    std::vector<int>& paletteOfKey;  // -1 until seen
    std::vector<RgbQuad>& palette;
    std::unordered_map<RgbQuad, int> indexOfColor{};

    bool StartRow(int) { return palette.size() <= 256; }
    void Pixel(int, int key)
    {
        int& slot = paletteOfKey[static_cast<size_t>(key)];
        if (slot >= 0) return;
        const RgbQuad color = keys.ImageColor(key);
        auto [it, added] = indexOfColor.emplace(color, static_cast<int>(palette.size()));
        if (added) palette.push_back(color);
        slot = it->second;
    }
};

// Writes pixels and mask bits (bit 7 leftmost, set where transparent).
struct Painter {
    const CodeKeys& keys;
    const std::vector<int>& paletteOfKey;  // used at 8 bits
    ImageBitmap& image;
    MaskBitmap& mask;
    uint8_t* row = nullptr;
    uint8_t* maskRow = nullptr;

    bool StartRow(int memoryRow)
    {
        row = image.Bits() + static_cast<size_t>(memoryRow) * image.Stride();
        maskRow = mask.IsEmpty() ? nullptr : mask.Bits() + static_cast<size_t>(memoryRow) * mask.Stride();
        return true;
    }
    void Pixel(int x, int key)
    {
        if (maskRow && keys.IsNone(key)) maskRow[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        if (image.BitCount() == 8) {
            row[x] = static_cast<uint8_t>(paletteOfKey[static_cast<size_t>(key)]);
            return;
        }
        const RgbQuad c = keys.ImageColor(key);
        uint8_t* p = row + 3 * static_cast<size_t>(x);
        p[0] = static_cast<uint8_t>(QuadBlue(c));
        p[1] = static_cast<uint8_t>(QuadGreen(c));
        p[2] = static_cast<uint8_t>(QuadRed(c));
    }
};

}  // namespace

bool DecodeXpmPixels(const XpmLists& lists, int width, int height, int charsPerPixel, ImageBitmap& image,
                     MaskBitmap& mask)
{
    const CodeKeys keys(lists.colors, charsPerPixel);
    bool anyNone = false;
    for (const XpmColorEntry& entry : lists.colors) anyNone |= entry.color == XpmNoneColor;
    if (anyNone) {
        mask = CreateMaskBitmap(width, height, MakeRgbQuad(255, 255, 255));
        if (mask.IsEmpty()) return false;
    }

    std::vector<int> paletteOfKey(keys.KeyCount(), -1);
    std::vector<RgbQuad> palette;
    ForEachKey(lists, keys, width, height, charsPerPixel, FirstAppearance{keys, paletteOfKey, palette});

    // Up to 256 colours the pixels go straight to 8 bits with the table MinimizeBitDepth would
    // build; beyond, 24 bits is already the smallest depth.
    const bool palettised = palette.size() <= 256;
    image = palettised ? ImageBitmap::Create(width, height, 8, false, palette) : ImageBitmap::Create(width, height, 24, false);
    if (image.IsEmpty()) return false;
    ForEachKey(lists, keys, width, height, charsPerPixel, Painter{keys, paletteOfKey, image, mask});
    if (palettised && palette.size() <= 16) MinimizeBitDepth(image);
    return true;
}
