#include "imagelayer/bitmap_utils.h"

#include <cstring>
#include <memory>
#include <new>

void FlipRows(void* bits, int stride, int rows)
{
    if (!bits || stride <= 0 || rows < 2) return;
    const size_t rowBytes = static_cast<size_t>(stride);
    std::unique_ptr<uint8_t[]> temp(new (std::nothrow) uint8_t[rowBytes]);
    if (!temp) return;
    uint8_t* top = static_cast<uint8_t*>(bits);
    uint8_t* bottom = top + static_cast<size_t>(rows - 1) * rowBytes;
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

MaskBitmap CreateMaskBitmap(int width, int height, RgbQuad colour0)
{
    const RgbQuad colour1 = colour0 != 0 ? 0 : MakeRgbQuad(255, 255, 255);
    return ImageBitmap::Create(width, height, 1, false, {colour0, colour1});
}
