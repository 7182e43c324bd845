/*
 * Crops the image to the rectangle between two clicked pixels. CropRectangle orders and clamps the
 * two corners to build the rectangle. CropBitmap copies that rectangle row by row into a new
 * bitmap of the same format.
 */
#include "appcore/image/image_crop.h"

#include <algorithm>
#include <cstring>

PixelRect CropRectangle(PixelPoint a, PixelPoint b, int imageWidth, int imageHeight)
{
    auto clamp = [](int v, int size) { return std::clamp(v, 0, std::max(size - 1, 0)); };
    const int left = clamp(std::min(a.x, b.x), imageWidth), right = clamp(std::max(a.x, b.x), imageWidth);
    const int top = clamp(std::min(a.y, b.y), imageHeight), bottom = clamp(std::max(a.y, b.y), imageHeight);
    // Both edges count, hence the + 1; for example, corners (10,5) and (3,20) on an 8 x 8 image
    // give left 3, right 7, top 5, bottom 7, so {3, 5, 5, 3}.
    return {left, top, right - left + 1, bottom - top + 1};
}

ImageBitmap CropBitmap(const ImageBitmap& image, const PixelRect& rect)
{
    // The bounds are tested by subtraction, so that left + width cannot overflow.
    if (image.IsEmpty() || rect.left < 0 || rect.top < 0 || rect.width <= 0 || rect.height <= 0 ||
        rect.width > image.Width() - rect.left || rect.height > image.Height() - rect.top)
        return ImageBitmap();
    ImageBitmap out = ImageBitmap::Create(rect.width, rect.height, image.BitCount(), image.IsTopDown(),
                                          image.ColorTable(), &image.Masks());
    if (!out) return out;

    const int depth = image.BitCount();
    for (int y = 0; y < rect.height; ++y) {
        const uint8_t* src = image.Row(rect.top + y);
        uint8_t* dst = out.Row(y);
        if (depth >= 8) {
            // Whole bytes per pixel, so a 16-bit row moves 2 bytes per pixel.
            const size_t bytesPerPixel = static_cast<size_t>(depth / 8);
            std::memcpy(dst, src + static_cast<size_t>(rect.left) * bytesPerPixel, static_cast<size_t>(rect.width) * bytesPerPixel);
            continue;
        }
        // 1 and 4 bits: move index by index, since the left edge need not fall on a byte.
        const int perByte = 8 / depth;
        const unsigned mask = (1u << depth) - 1;
        for (int x = 0; x < rect.width; ++x) {
            const int sx = rect.left + x;
            // The first pixel of a byte sits in its high bits; for example, at 4 bits pixel 3 is
            // in byte 1 with shift 8 - 4 * 2 = 0, the low nibble.
            const unsigned index = (src[sx / perByte] >> (8 - depth * (1 + sx % perByte))) & mask;
            dst[x / perByte] |= static_cast<uint8_t>(index << (8 - depth * (1 + x % perByte)));
        }
    }
    return out;
}
