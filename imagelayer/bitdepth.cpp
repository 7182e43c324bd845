#include "imagelayer/bitdepth.h"

#include "imagelayer/checked_size.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr int kTrueColorResult = 1 << 24;

// Colour -> table index for at most 256 colours: open addressing over 24-bit keys.
class SmallColorMap {
public:
    SmallColorMap() { index_.fill(-1); }

    // Index of `color`, adding it when new; -1 when it is new and the map is full.
    int IndexOf(uint32_t color)
    {
        uint32_t h = (color * 2654435761u) >> 23;  // 9 bits: 512 slots, at most half full
        for (;;) {
            if (index_[h] < 0) {
                if (count_ == 256) return -1;
                keys_[h] = color;
                index_[h] = static_cast<int16_t>(count_);
                order_[static_cast<size_t>(count_)] = color;
                return count_++;
            }
            if (keys_[h] == color) return index_[h];
            h = (h + 1) & 511;
        }
    }
    int Count() const { return count_; }
    uint32_t ColorAt(int i) const { return order_[static_cast<size_t>(i)]; }

private:
    std::array<uint32_t, 512> keys_{};
    std::array<int16_t, 512> index_;
    std::array<uint32_t, 256> order_{};
    int count_ = 0;
};

}  // namespace

int MinimizeBitDepth(ImageBitmap& bitmap)
{
    if (bitmap.IsEmpty()) return 2;
    const int currentDepth = bitmap.BitCount();
    const int width = bitmap.Width();
    const int height = bitmap.Height();

    // Rows in the bitmap's own memory order, so the bottom row of a bottom-up bitmap counts first.
    // A 24-bit bitmap is read in place: most true-colour pictures stop the count early, and a
    // copy of a large one would cost more than the count.
    std::vector<uint8_t> converted;
    const uint8_t* pixels = bitmap.Bits();
    size_t stride = bitmap.Stride();
    if (currentDepth != 24) {
        converted = GetDibBits(bitmap, 24, bitmap.IsTopDown());
        if (converted.empty()) return kTrueColorResult;
        pixels = converted.data();
        stride = converted.size() / static_cast<size_t>(height);
    }

    SmallColorMap map;
    for (int row = 0; row < height; ++row) {
        const uint8_t* p = pixels + static_cast<size_t>(row) * stride;
        for (int x = 0; x < width; ++x, p += 3) {
            uint32_t color = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
            if (map.IndexOf(color) < 0) {
                if (currentDepth > 24) {
                    ImageBitmap reduced = ImageBitmap::Create(width, height, 24, bitmap.IsTopDown());
                    if (reduced) {
                        // Same row order and row length: the buffer is the new bitmap's memory.
                        std::memcpy(reduced.Bits(), converted.data(), converted.size());
                        bitmap = std::move(reduced);
                    }
                }
                return kTrueColorResult;
            }
        }
    }

    const int colors = map.Count();
    const int newDepth = colors <= 2 ? 1 : colors <= 16 ? 4 : 8;
    if (newDepth >= currentDepth) return colors;

    std::vector<RgbQuad> table(static_cast<size_t>(colors));
    for (int i = 0; i < colors; ++i) table[static_cast<size_t>(i)] = map.ColorAt(i);
    ImageBitmap reduced = ImageBitmap::Create(width, height, newDepth, bitmap.IsTopDown(), table);
    if (!reduced) return colors;

    const size_t newStride = reduced.Stride();
    const int perByte = 8 / newDepth;
    for (int row = 0; row < height; ++row) {
        const uint8_t* p = pixels + static_cast<size_t>(row) * stride;
        uint8_t* out = reduced.Bits() + static_cast<size_t>(row) * newStride;
        for (int x = 0; x < width; ++x, p += 3) {
            uint32_t color = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
            unsigned index = static_cast<unsigned>(map.IndexOf(color));
            int shift = 8 - newDepth * (1 + x % perByte);
            out[x / perByte] |= static_cast<uint8_t>(index << shift);
        }
    }
    bitmap = std::move(reduced);
    return colors;
}

int Rgb555Distance(int16_t a, int16_t b)
{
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
