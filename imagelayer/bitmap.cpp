/*
 * Holds the ImageBitmap value type and the readers that turn its pixels into other depths. Create
 * checks the depth, the table size and the byte cap before it allocates anything. Clone and the
 * move operations keep size, stride, table, masks and pixels together. GetDibBits, ReadRow32,
 * ReadRowSpan32 and GetPixelColor all address rows from the top through Row(y). The first three
 * decode through DecodeRow and MaskedChannel into 0xAARRGGBB values. ForEachRow spreads rows over
 * threads only for large images, so each row body must write only its own output row.
 */
#include "imagelayer/bitmap.h"

#include "base/checked_size.h"
#include "base/parallel_ranges.h"
#include "imagelayer/pixel_pack.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

namespace {

// The row and pixel bytes of a bitmap; false when they would pass the cap.
bool FitsCap(int width, int height, int bitCount, size_t& stride, size_t& size)
{
    // Each step short-circuits, so size is compared with the cap only after the stride and the
    // stride-times-height product were both formed without overflow.
    return checked::DibStride(width, bitCount, stride) && checked::Mul(stride, static_cast<size_t>(height), size) &&
           size <= checked::kMaxBitmapBytes;
}

}  // namespace

// Every scalar is taken and reset to its default, so the moved-from bitmap reports zero size
// instead of stale dimensions.
ImageBitmap::ImageBitmap(ImageBitmap&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      bitCount_(std::exchange(other.bitCount_, 0)),
      topDown_(std::exchange(other.topDown_, false)),
      stride_(std::exchange(other.stride_, 0)),
      colorTable_(std::move(other.colorTable_)),
      masks_(std::exchange(other.masks_, {})),
      bits_(std::move(other.bits_))
{
    // A moved-from vector is only valid, not guaranteed empty; clearing it leaves the source with
    // the empty table of an empty bitmap.
    other.colorTable_.clear();
}

ImageBitmap& ImageBitmap::operator=(ImageBitmap&& other) noexcept
{
    // Without this check, a self-move would run the clear below on this bitmap's own table.
    if (this != &other) {
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
        bitCount_ = std::exchange(other.bitCount_, 0);
        topDown_ = std::exchange(other.topDown_, false);
        stride_ = std::exchange(other.stride_, 0);
        colorTable_ = std::move(other.colorTable_);
        other.colorTable_.clear();
        masks_ = std::exchange(other.masks_, {});
        bits_ = std::move(other.bits_);
    }
    return *this;
}

// Assigning a default bitmap goes through the move assignment, which releases the pixels and
// resets every field.
void ImageBitmap::Reset()
{
    *this = ImageBitmap();
}

ImageBitmap ImageBitmap::Create(int width, int height, int bitCount, bool topDown,
                                const std::vector<RgbQuad>& colorTable, const ChannelMasks* masks)
{
    ImageBitmap bitmap;
    if (width <= 0 || height <= 0) return bitmap;
    switch (bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return bitmap;
    }
    // A palettised depth allows at most 2^bitCount entries, for example 16 at 4 bits. A shorter
    // table is kept as given, and indices past its end decode as 0.
    if (bitCount <= 8 && colorTable.size() > (size_t{1} << bitCount)) return bitmap;

    size_t stride, size;
    if (!FitsCap(width, height, bitCount, stride, size)) return bitmap;

    // Copying the table is the only step here that can throw; catching bad_alloc keeps Create from
    // throwing.
    try {
        if (bitCount <= 8) bitmap.colorTable_ = colorTable;
    } catch (const std::bad_alloc&) {
        return ImageBitmap();
    }
    bitmap.bits_ = AllocatePixelMemory(size);
    if (!bitmap.bits_) return ImageBitmap();

    // The fields are set only after both allocations succeeded, so a failure never yields
    // dimensions without pixels.
    bitmap.width_ = width;
    bitmap.height_ = height;
    bitmap.bitCount_ = bitCount;
    bitmap.topDown_ = topDown;
    bitmap.stride_ = stride;
    // Masks stay all zero at 1, 4, 8 and 24 bits. At 16 and 32 bits, a null masks pointer selects
    // 5-5-5 or 8-8-8.
    if (bitCount == 16) bitmap.masks_ = masks ? *masks : kMasks555;
    if (bitCount == 32) bitmap.masks_ = masks ? *masks : kMasks888;
    return bitmap;
}

bool ImageBitmap::SetColorTable(std::vector<RgbQuad> table)
{
    if (!IsPalettised() || table.size() > (size_t{1} << bitCount_)) return false;
    colorTable_ = std::move(table);
    return true;
}

ImageBitmap ImageBitmap::Clone() const
{
    if (IsEmpty()) return ImageBitmap();
    // The same width, depth and order give the same stride, so ImageSize bytes fit both buffers.
    // If Create fails, copy stays empty and nothing is copied.
    ImageBitmap copy = Create(width_, height_, bitCount_, topDown_, colorTable_, &masks_);
    if (copy) std::memcpy(copy.bits_.get(), bits_.get(), ImageSize());
    return copy;
}

namespace {

// One channel of a masked 16/32-bit pixel widened to 8 bits. Narrow channels repeat their top
// bits into the low bits, so the largest value becomes 255 and 0 stays 0.
struct MaskedChannel {
    int shift = 0;   // position of the lowest set bit
    int width = 0;   // number of bits
    uint32_t mask = 0;

    // Example: mask 0x07E0 gives shift 5 and width 6. A zero mask keeps width 0, so Widen returns
    // 0 for that channel.
    explicit MaskedChannel(uint32_t m = 0) : mask(m)
    {
        if (m) {
            shift = std::countr_zero(m);
            width = std::popcount(m >> shift);
        }
    }

    uint32_t Widen(uint32_t pixel) const
    {
        if (width == 0) return 0;
        uint32_t v = (pixel & mask) >> shift;
        // A mask with gaps may hold more than `width` bits; keep the channel to its own byte.
        if (width >= 8) return (v >> (width - 8)) & 0xFF;
        uint32_t out = 0;
        // Each pass places another copy of v below the last one. For a 5-bit channel with v = 31,
        // the first pass gives 31 << 3 = 248 and the second gives 31 >> 2 = 7, so out is 255.
        for (int filled = 0; filled < 8; filled += width)
            out |= (filled + width <= 8) ? v << (8 - filled - width) : v >> (filled + width - 8);
        return out & 0xFF;
    }
};

// Decodes one row of any source depth into 0xAARRGGBB values (alpha only from 32-bit 8-8-8).
// Decodes pixels x0 .. x0 + width - 1 of `row`.
void DecodeRow(const ImageBitmap& bitmap, const uint8_t* row, uint32_t* out, int x0, int width)
{
    // Pixels of the first byte before x0, in a 1- or 4-bit row: read from the byte, not written.
    int skip = 0;
    // Example: a 1-bit row with x0 = 3 moves row by 0 bytes, sets skip to 3 and raises width by 3,
    // so the loop reads bits 3 onward and writes out[0] first. At 8 bits and above, bitsBefore is
    // whole bytes and skip stays 0.
    if (x0 > 0) {
        // Whole bytes are skipped here; a 1- or 4-bit span keeps its bit offset below.
        const int bitsBefore = x0 * bitmap.BitCount();
        row += bitsBefore / 8;
        skip = (bitsBefore % 8) / std::max(1, bitmap.BitCount());
        width += skip;
    }
    const auto& table = bitmap.ColorTable();
    // Indices beyond the table decode as 0, and the entry's top byte is dropped.
    auto lookup = [&table](unsigned index) -> uint32_t {
        return index < table.size() ? (table[index] & 0xFFFFFF) : 0;
    };
    switch (bitmap.BitCount()) {
    case 1:
        for (int x = skip; x < width; ++x) out[x - skip] = lookup((row[x >> 3] >> (7 - (x & 7))) & 1);
        break;
    case 4:
        for (int x = skip; x < width; ++x) out[x - skip] = lookup((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
        break;
    case 8:
        for (int x = 0; x < width; ++x) out[x] = lookup(row[x]);
        break;
    case 24:
        Unpack24(row, static_cast<size_t>(width), out);
        break;
    case 16:
    case 32: {
        const auto& m = bitmap.Masks();
        const bool is16 = bitmap.BitCount() == 16;
        // 32-bit 8-8-8 pixels already have the output layout, so they keep their fourth byte.
        // Every other masked path builds only red, green and blue, which leaves the top byte 0.
        if (!is16 && m == kMasks888) {
            std::memcpy(out, row, static_cast<size_t>(width) * 4);
            break;
        }
        const MaskedChannel r(m[0]), g(m[1]), b(m[2]);
        for (int x = 0; x < width; ++x) {
            uint32_t p;
            if (is16) {
                // 16-bit pixels are read little-endian from two bytes, whatever the host's byte
                // order.
                p = uint32_t{row[2 * x]} | uint32_t{row[2 * x + 1]} << 8;
            } else {
                std::memcpy(&p, row + 4 * x, 4);
            }
            out[x] = r.Widen(p) << 16 | g.Widen(p) << 8 | b.Widen(p);
        }
        break;
    }
    default:
        break;
    }
}

// The fixed tables used when a true-colour bitmap is read at 1, 4 or 8 bits.
std::vector<RgbQuad> DefaultTable(int bitCount)
{
    std::vector<RgbQuad> table;
    if (bitCount == 1) {
        table = {MakeRgbQuad(0, 0, 0), MakeRgbQuad(255, 255, 255)};
    } else if (bitCount == 4) {
        table = {MakeRgbQuad(0, 0, 0),       MakeRgbQuad(128, 0, 0),     MakeRgbQuad(0, 128, 0),
                 MakeRgbQuad(128, 128, 0),   MakeRgbQuad(0, 0, 128),     MakeRgbQuad(128, 0, 128),
                 MakeRgbQuad(0, 128, 128),   MakeRgbQuad(192, 192, 192), MakeRgbQuad(128, 128, 128),
                 MakeRgbQuad(255, 0, 0),     MakeRgbQuad(0, 255, 0),     MakeRgbQuad(255, 255, 0),
                 MakeRgbQuad(0, 0, 255),     MakeRgbQuad(255, 0, 255),   MakeRgbQuad(0, 255, 255),
                 MakeRgbQuad(255, 255, 255)};
    } else {
        // The cube has 6 * 6 * 6 = 216 entries in steps of 51, so both 0 and 255 are reached; the
        // 40 greys fill the table to 256.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b) table.push_back(MakeRgbQuad(r * 51, g * 51, b * 51));
        for (int i = 0; i < 40; ++i) {
            // Rounds i * 255 / 39: i = 0 gives 0, i = 20 gives 131 and i = 39 gives 255.
            int v = (i * 255 + 20) / 39;
            table.push_back(MakeRgbQuad(v, v, v));
        }
    }
    return table;
}

// Uses squared RGB distance, whose largest value, 3 * 255 * 255, fits an int. The strict
// comparison keeps the lowest index among ties, and an empty table returns 0.
unsigned NearestIndex(const std::vector<RgbQuad>& table, uint32_t color)
{
    unsigned best = 0;
    int bestDistance = INT32_MAX;
    for (unsigned i = 0; i < table.size(); ++i) {
        int dr = QuadRed(table[i]) - QuadRed(color);
        int dg = QuadGreen(table[i]) - QuadGreen(color);
        int db = QuadBlue(table[i]) - QuadBlue(color);
        int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Runs body(y) for every row; large images spread over the cores.
template <typename Body>
void ForEachRow(int height, size_t rowBytes, Body body)
{
    // Outputs below 1 << 18 bytes run on the calling thread; the product is formed in size_t.
    if (static_cast<size_t>(height) * rowBytes < (size_t{1} << 18)) {
        for (int y = 0; y < height; ++y) body(y);
        return;
    }
    ParallelFor(static_cast<size_t>(height), [&](size_t y) { body(static_cast<int>(y)); });
}

}  // namespace

namespace {

// Checks the requested depth and computes the destination stride and size with overflow checks;
// unlike Create, it applies no cap.
bool DibBufferSize(const ImageBitmap& bitmap, int bitCount, size_t& stride, size_t& size)
{
    if (bitmap.IsEmpty()) return false;
    switch (bitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
    }
    return checked::DibStride(bitmap.Width(), bitCount, stride) &&
           checked::Mul(stride, static_cast<size_t>(bitmap.Height()), size);
}

}  // namespace

std::vector<uint8_t> GetDibBits(const ImageBitmap& bitmap, int bitCount, bool topDown,
                                std::vector<RgbQuad>* table)
{
    std::vector<uint8_t> out;
    size_t stride, size;
    // resize zero-fills the bytes, which the buffer overload needs below 16 bits, where indices
    // are ORed in.
    if (!DibBufferSize(bitmap, bitCount, stride, size)) return out;
    try {
        out.resize(size);
    } catch (const std::bad_alloc&) {
        return {};
    }
    GetDibBits(bitmap, bitCount, topDown, out.data(), out.size(), table);
    return out;
}

bool GetDibBits(const ImageBitmap& bitmap, int bitCount, bool topDown, uint8_t* dest,
                size_t destSize, std::vector<RgbQuad>* table)
{
    size_t stride, size;
    // destSize must equal the computed size exactly, so a larger buffer is refused too.
    if (!DibBufferSize(bitmap, bitCount, stride, size) || size != destSize || !dest) return false;
    const int width = bitmap.Width();
    const int height = bitmap.Height();
    uint8_t* out = dest;

    const int sourceDepth = bitmap.BitCount();
    // Maps picture row y to the output row. For example, y = 0 of a 10-row bottom-up output lands
    // at offset 9 * stride.
    auto destRow = [&](int y) { return out + static_cast<size_t>(topDown ? y : height - 1 - y) * stride; };

    // Same layout: rows are copied as they are.
    const bool sameLayout = sourceDepth == bitCount &&
                            (bitCount <= 8 || bitCount == 24 || bitmap.Masks() == (bitCount == 16 ? kMasks555 : kMasks888));
    if (sameLayout) {
        if (table) *table = bitmap.ColorTable();
        ForEachRow(height, stride, [&](int y) { std::memcpy(destRow(y), bitmap.Row(y), stride); });
        return true;
    }

    // A palettised source read at a higher palettised depth keeps its indices.
    if (bitCount <= 8 && sourceDepth <= bitCount) {
        if (table) *table = bitmap.ColorTable();
        ForEachRow(height, stride, [&](int y) {
            const uint8_t* src = bitmap.Row(y);
            uint8_t* dst = destRow(y);
            for (int x = 0; x < width; ++x) {
                unsigned index = sourceDepth == 1 ? (src[x >> 3] >> (7 - (x & 7))) & 1
                                 : sourceDepth == 4 ? (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15
                                                    : src[x];
                // At 4 bits two indices share a byte and are ORed in, so the destination row must
                // start zeroed.
                if (bitCount == 8) dst[x] = static_cast<uint8_t>(index);
                else dst[x >> 1] |= static_cast<uint8_t>(index << ((x & 1) ? 0 : 4));
            }
        });
        return true;
    }

    // Every remaining case decodes colours: 1, 4 and 8 bits get a fixed table, and true-colour
    // outputs report no table.
    std::vector<RgbQuad> fixedTable;
    if (bitCount <= 8) {
        fixedTable = DefaultTable(bitCount);
        if (table) *table = fixedTable;
    } else if (table) {
        table->clear();
    }

    ForEachRow(height, stride, [&](int y) {
        // Each row allocates its own scratch buffer, so rows running in parallel never share one.
        std::unique_ptr<uint32_t[]> pixels(new (std::nothrow) uint32_t[static_cast<size_t>(width)]);
        if (!pixels) return;  // leaves the row black; only possible under extreme memory pressure
        DecodeRow(bitmap, bitmap.Row(y), pixels.get(), 0, bitmap.Width());
        uint8_t* dst = destRow(y);
        switch (bitCount) {
        case 32:
            std::memcpy(dst, pixels.get(), static_cast<size_t>(width) * 4);
            break;
        case 24:
            Pack24(pixels.get(), static_cast<size_t>(width), dst);
            break;
        case 16:
            for (int x = 0; x < width; ++x) {
                uint32_t p = pixels[x];
                // Each channel keeps its top 5 bits; for example, red 255 becomes 31 << 10 =
                // 0x7C00, stored low byte first.
                uint16_t v = static_cast<uint16_t>((QuadRed(p) >> 3) << 10 | (QuadGreen(p) >> 3) << 5 | (QuadBlue(p) >> 3));
                dst[2 * x] = static_cast<uint8_t>(v);
                dst[2 * x + 1] = static_cast<uint8_t>(v >> 8);
            }
            break;
        default:
            for (int x = 0; x < width; ++x) {
                // This is a linear search per pixel; the 1- and 4-bit cases OR indices into bytes,
                // so they also rely on a zeroed row.
                unsigned index = NearestIndex(fixedTable, pixels[x]);
                if (bitCount == 8) dst[x] = static_cast<uint8_t>(index);
                else if (bitCount == 4) dst[x >> 1] |= static_cast<uint8_t>(index << ((x & 1) ? 0 : 4));
                else dst[x >> 3] |= static_cast<uint8_t>(index << (7 - (x & 7)));
            }
            break;
        }
    });
    return true;
}

RgbQuad GetPixelColor(const ImageBitmap& bitmap, int x, int y)
{
    // Width and Height are 0 for an empty bitmap. A point outside yields 0, the same value as
    // black.
    if (bitmap.IsEmpty() || x < 0 || y < 0 || x >= bitmap.Width() || y >= bitmap.Height()) return 0;
    const uint8_t* row = bitmap.Row(y);
    const auto& table = bitmap.ColorTable();
    auto lookup = [&table](unsigned i) -> RgbQuad { return i < table.size() ? table[i] & 0xFFFFFF : 0; };
    switch (bitmap.BitCount()) {
    case 1: return lookup((row[x >> 3] >> (7 - (x & 7))) & 1);
    case 4: return lookup((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
    case 8: return lookup(row[x]);
    // 24-bit pixels are stored blue, green, red, so byte 3x + 2 is red.
    case 24: return MakeRgbQuad(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    // Only 16 and 32 bits reach this branch. Because every channel goes through Widen, a 32-bit
    // 8-8-8 pixel loses the fourth byte that ReadRow32 keeps.
    default: {
        // 16/32: decode through the masks, one pixel wide.
        uint32_t out = 0;
        const auto& m = bitmap.Masks();
        uint32_t p = 0;
        if (bitmap.BitCount() == 16) p = uint32_t{row[2 * x]} | uint32_t{row[2 * x + 1]} << 8;
        else std::memcpy(&p, row + 4 * x, 4);
        out = MaskedChannel(m[0]).Widen(p) << 16 | MaskedChannel(m[1]).Widen(p) << 8 | MaskedChannel(m[2]).Widen(p);
        return out;
    }
    }
}

void ReadRow32(const ImageBitmap& bitmap, int y, uint32_t* out)
{
    if (bitmap.IsEmpty() || !out || y < 0 || y >= bitmap.Height()) return;
    DecodeRow(bitmap, bitmap.Row(y), out, 0, bitmap.Width());
}

void ReadRowSpan32(const ImageBitmap& bitmap, int y, int x, int count, uint32_t* out)
{
    // x is checked non-negative before Width() - x is formed, so that subtraction cannot overflow;
    // the whole span must lie inside the row.
    if (bitmap.IsEmpty() || !out || y < 0 || y >= bitmap.Height() || x < 0 || count <= 0 ||
        count > bitmap.Width() - x)
        return;
    DecodeRow(bitmap, bitmap.Row(y), out, x, count);
}

ErrorText BeyondBitmapCap(int width, int height, int bitCount)
{
    size_t stride, size;
    // Non-positive sizes never fit, so they also get the message.
    if (width > 0 && height > 0 && FitsCap(width, height, bitCount, stride, size)) return {};
    // The cap is rounded up to whole megabytes; for example, 1.5 MiB reads as 2 MB.
    const size_t megabytes = (checked::kMaxBitmapBytes + (size_t{1} << 20) - 1) >> 20;
    return L"a picture of " + std::to_wstring(width) + L" x " + std::to_wstring(height) +
           L" pixels is larger than the " + std::to_wstring(megabytes) + L" MB a bitmap may hold";
}
