#pragma once
// ImageBitmap: the image as it travels through the program. It keeps what the program relies
// on from a device-independent bitmap: width, height, depth 1/4/8/16/24/32, a colour table of
// exactly the entries it was made with, top-down or bottom-up rows padded to 4 bytes, pixels
// zero-filled at creation, and channel masks at 16 and 32 bits.
//
// The type is a move-only owning value; an empty bitmap stands for "no bitmap". Whoever holds
// one owns its pixels, and destruction frees them.

#include "imagelayer/pixel_memory.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Every load, save and report operation of the image layer leaves its message here.
using ErrorText = std::wstring;

// A colour-table entry laid out as a DIB holds it: blue in bits 0-7, green 8-15, red 16-23.
using RgbQuad = uint32_t;

constexpr RgbQuad MakeRgbQuad(int red, int green, int blue)
{
    return static_cast<RgbQuad>((red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF));
}
constexpr int QuadRed(RgbQuad q) { return (q >> 16) & 0xFF; }
constexpr int QuadGreen(RgbQuad q) { return (q >> 8) & 0xFF; }
constexpr int QuadBlue(RgbQuad q) { return q & 0xFF; }

// DIB compression codes the layer deals with.
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

// Red, green and blue channel masks of a 16- or 32-bit bitmap.
using ChannelMasks = std::array<uint32_t, 3>;
constexpr ChannelMasks kMasks555 = {0x7C00, 0x03E0, 0x001F};
constexpr ChannelMasks kMasks565 = {0xF800, 0x07E0, 0x001F};
constexpr ChannelMasks kMasks888 = {0x00FF0000, 0x0000FF00, 0x000000FF};

// The reason told when a bitmap of this size and depth would pass checked::kMaxBitmapBytes;
// empty when it fits.
ErrorText BeyondBitmapCap(int width, int height, int bitCount);

class ImageBitmap {
public:
    ImageBitmap() noexcept = default;
    ImageBitmap(ImageBitmap&& other) noexcept;
    ImageBitmap& operator=(ImageBitmap&& other) noexcept;
    ImageBitmap(const ImageBitmap&) = delete;
    ImageBitmap& operator=(const ImageBitmap&) = delete;
    ~ImageBitmap() = default;

    // A zero-filled bitmap. bitCount is 1, 4, 8, 16, 24 or 32; the colour table is used only at
    // 1/4/8 bits and may hold at most 2^bitCount entries; masks apply at 16/32 bits (default
    // 5-5-5 and 8-8-8). Empty when an argument is invalid, the pixels would exceed
    // checked::kMaxBitmapBytes, or memory runs out. Never throws.
    static ImageBitmap Create(int width, int height, int bitCount, bool topDown,
                              const std::vector<RgbQuad>& colorTable = {},
                              const ChannelMasks* masks = nullptr);

    bool IsEmpty() const { return bits_ == nullptr; }
    explicit operator bool() const { return bits_ != nullptr; }
    void Reset();
    // A deep copy; empty when memory runs out.
    ImageBitmap Clone() const;

    int Width() const { return bits_ ? width_ : 0; }
    int Height() const { return bits_ ? height_ : 0; }  // always positive
    int BitCount() const { return bits_ ? bitCount_ : 0; }
    bool IsTopDown() const { return topDown_; }
    size_t Stride() const { return stride_; }
    size_t ImageSize() const { return stride_ * static_cast<size_t>(Height()); }
    bool IsPalettised() const { return bits_ && bitCount_ <= 8; }
    const std::vector<RgbQuad>& ColorTable() const { return colorTable_; }
    // Replaces the colour table of a 1/4/8-bit bitmap; false (nothing changed) for other depths
    // or more than 2^bitCount entries.
    bool SetColorTable(std::vector<RgbQuad> table);
    const ChannelMasks& Masks() const { return masks_; }

    // Pixel rows in memory order (row 0 is the bottom row of a bottom-up bitmap).
    uint8_t* Bits() { return bits_.get(); }
    const uint8_t* Bits() const { return bits_.get(); }
    // Row y counted from the top of the picture, whatever the row order in memory.
    uint8_t* Row(int y) { return bits_.get() + MemoryRow(y) * stride_; }
    const uint8_t* Row(int y) const { return bits_.get() + MemoryRow(y) * stride_; }

private:
    size_t MemoryRow(int y) const
    {
        return static_cast<size_t>(topDown_ ? y : height_ - 1 - y);
    }

    int width_ = 0;
    int height_ = 0;
    int bitCount_ = 0;
    bool topDown_ = false;
    size_t stride_ = 0;
    std::vector<RgbQuad> colorTable_;
    ChannelMasks masks_{};
    PixelMemory bits_;
};

// A mask is an ImageBitmap of the image's size whose grey level is the opacity
// (white opaque, black transparent): 1 bit for on-off, 8-bit grey for graded transparency.
using MaskBitmap = ImageBitmap;

// Reads a bitmap's pixels the way GDI's GetDIBits delivers them: rows padded to 4 bytes in the
// requested order, at the requested depth.
// - 32 bits: blue, green, red and a fourth byte that is kept only from a 32-bit source with
//   8-8-8 masks (0 otherwise).
// - 24 bits: blue, green, red.
// - 16 bits: 5-5-5.
// - 1, 4, 8 bits: a palettised source of at most that depth keeps its indices and its table;
//   anything else maps every pixel to the nearest entry of a fixed table (black and white,
//   the 16 VGA colours, or a 6x6x6 cube with greys).
// `table`, when given, receives the colour table that the returned indices refer to.
// Returns an empty vector for an empty bitmap, an unsupported depth or when memory runs out.
std::vector<uint8_t> GetDibBits(const ImageBitmap& bitmap, int bitCount, bool topDown,
                                std::vector<RgbQuad>* table = nullptr);

// The same into a caller's buffer of exactly DibStride(width, bitCount) * height bytes, which
// must be zero-filled for depths below 16. Returns false (buffer untouched) when the size is wrong.
bool GetDibBits(const ImageBitmap& bitmap, int bitCount, bool topDown, uint8_t* dest,
                size_t destSize, std::vector<RgbQuad>* table = nullptr);

// Decodes row y (from the top) into `width` 32-bit values laid out as GetDibBits(…, 32, …)
// gives them. `out` must hold Width() values. Nothing happens for a row outside the bitmap.
void ReadRow32(const ImageBitmap& bitmap, int y, uint32_t* out);

// The same for `count` pixels of row y from pixel x on; nothing happens for a span outside.
void ReadRowSpan32(const ImageBitmap& bitmap, int y, int x, int count, uint32_t* out);

// The colour of pixel (x, y), y from the top, as an RgbQuad; 0 outside the bitmap.
RgbQuad GetPixelColor(const ImageBitmap& bitmap, int x, int y);
