/*
 * Flips row order, reads sizes, tests and makes 1-bit mask bitmaps, crops to 24 bits, and builds a
 * premultiplied 32-bit bitmap from an image and a mask. Cropping and blending read source pixels
 * through ColorRows and use the first three bytes of each pixel. CreateAlphaBitmap averages the
 * mask's three bytes into an alpha through a precomputed table, then scales the colour by it.
 */
#include "imagelayer/bitmap_utils.h"

#include "imagelayer/color_rows.h"
#include "base/parallel_ranges.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

void FlipRows(void* bits, int stride, int rows)
{
    if (!bits || stride <= 0 || rows < 2) return;
    const size_t rowBytes = static_cast<size_t>(stride);
    // This is one row of scratch space; if it cannot be allocated, the rows stay as they were and
    // no error is returned.
    std::unique_ptr<uint8_t[]> temp(new (std::nothrow) uint8_t[rowBytes]);
    if (!temp) return;
    uint8_t* top = static_cast<uint8_t*>(bits);
    uint8_t* bottom = top + static_cast<size_t>(rows - 1) * rowBytes;
    // The pointers meet in the middle, so with an odd row count the middle row stays in place.
    while (top < bottom) {
        std::memcpy(temp.get(), top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, temp.get(), rowBytes);
        top += rowBytes;
        bottom -= rowBytes;
    }
}

void GetBitmapSize(const ImageBitmap& bitmap, int* width, int* height)
{
    if (width) *width = bitmap.Width();
    if (height) *height = bitmap.Height();
}

bool IsBlackAndWhiteTable(const std::vector<RgbQuad>& table)
{
    if (table.size() != 2) return false;
    const RgbQuad a = table[0] & 0xFFFFFF, b = table[1] & 0xFFFFFF;
    return (a == 0 && b == 0xFFFFFF) || (a == 0xFFFFFF && b == 0);
}

MaskBitmap CreateMaskBitmap(int width, int height, RgbQuad colour0)
{
    // The second entry is black unless colour0 is 0, in which case it is white.
    const RgbQuad colour1 = colour0 != 0 ? 0 : MakeRgbQuad(255, 255, 255);
    return ImageBitmap::Create(width, height, 1, false, {colour0, colour1});
}

int CopyBitmapTo24Bit(ImageBitmap& image, int x, int y, int width, int height)
{
    if (image.IsEmpty()) return 0;
    const int imageWidth = image.Width();
    const int imageHeight = image.Height();
    // Example: x = -5 with width 20 on a 10-wide image gives x = 0 and width 10, since the clipped
    // part does not shorten the width before the edge cut.
    if (x <= 0) x = 0;
    if (y <= 0) y = 0;
    // Widened, so x + width cannot overflow; x and y are now >= 0, so the differences fit.
    if (static_cast<long long>(x) + width > imageWidth) width = imageWidth - x;
    if (static_cast<long long>(y) + height > imageHeight) height = imageHeight - y;
    if (width <= 0 || height <= 0) return 0;

    const ColorRows source(image);
    ImageBitmap copy = ImageBitmap::Create(width, height, 24, true);
    if (!source.IsValid() || !copy) return 0;
    const int pixelBytes = source.PixelBytes();
    for (int row = 0; row < height; ++row) {
        const uint8_t* from = source.Row(y + row) + static_cast<size_t>(x) * pixelBytes;
        uint8_t* to = copy.Row(row);
        if (pixelBytes == 3) {
            std::memcpy(to, from, static_cast<size_t>(width) * 3);
            continue;
        }
        // Only the first three bytes of each wider source pixel are copied.
        for (int i = 0; i < width; ++i, from += pixelBytes, to += 3) std::memcpy(to, from, 3);
    }
    // The image is replaced only once the copy is complete, so every earlier return leaves it
    // unchanged.
    image = std::move(copy);
    return 1;
}

namespace {

// Alpha of a mask pixel from the sum of its three channels: the rounded mean grey level.
constexpr std::array<uint8_t, 768> MakeAlphaTable()
{
    std::array<uint8_t, 768> table{};
    // Takes the rounded mean of three bytes: a sum of 382 gives 383 / 3 = 127, and the largest
    // real sum, 765, gives 255.
    for (int sum = 0; sum < 768; ++sum) table[static_cast<size_t>(sum)] = static_cast<uint8_t>((sum + 1) / 3);
    table[767] = 255;
    return table;
}
constexpr std::array<uint8_t, 768> kAlphaOfMaskSum = MakeAlphaTable();

uint32_t Premultiply(const uint8_t* bgr, unsigned alpha)
{
    const uint32_t blue = bgr[0], green = bgr[1], red = bgr[2];
    if (alpha == 0) return 0;
    if (alpha == 255) return 0xFF000000u | red << 16 | green << 8 | blue;
    // Above half, a + 1 lets the factor reach 256 as the alpha nears 255.
    const uint32_t factor = alpha > 128 ? alpha + 1 : alpha;
    return alpha << 24 | ((red * factor) >> 8) << 16 | ((green * factor) >> 8) << 8 | ((blue * factor) >> 8);
}

}  // namespace

ImageBitmap CreateAlphaBitmap(const ImageBitmap& image, const MaskBitmap& mask)
{
    if (image.IsEmpty() || mask.IsEmpty()) return ImageBitmap();
    const int width = image.Width();
    const int height = image.Height();
    if (mask.Width() != width || mask.Height() != height) return ImageBitmap();

    const ColorRows colors(image);
    const ColorRows alphas(mask);
    ImageBitmap result = ImageBitmap::Create(width, height, 32, false);
    if (!colors.IsValid() || !alphas.IsValid() || !result) return ImageBitmap();

    auto fillRow = [&](int y) {
        const uint8_t* color = colors.Row(y);
        const uint8_t* grey = alphas.Row(y);
        auto* out = reinterpret_cast<uint32_t*>(result.Row(y));
        for (int x = 0; x < width; ++x, color += colors.PixelBytes(), grey += alphas.PixelBytes())
            out[x] = Premultiply(color, kAlphaOfMaskSum[size_t{grey[0]} + grey[1] + grey[2]]);
    };
    // Rows run in parallel only from kParallelPixels pixels up, and each row writes only its own
    // output row.
    if (static_cast<size_t>(width) * static_cast<size_t>(height) < kParallelPixels) {
        for (int y = 0; y < height; ++y) fillRow(y);
    } else {
        ParallelFor(static_cast<size_t>(height), [&](size_t y) { fillRow(static_cast<int>(y)); });
    }
    return result;
}
