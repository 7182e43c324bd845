#include "imagelayer/color_rows.h"

ColorRows::ColorRows(const ImageBitmap& bitmap)
    : height_(bitmap.Height()), topDown_(bitmap.IsTopDown())
{
    if (bitmap.IsEmpty()) return;
    const bool inPlace = bitmap.BitCount() == 24 || (bitmap.BitCount() == 32 && bitmap.Masks() == kMasks888);
    if (inPlace) {
        base_ = bitmap.Bits();
        stride_ = bitmap.Stride();
        pixelBytes_ = bitmap.BitCount() / 8;
        return;
    }
    // Same row order as the bitmap, so Row() maps rows the same way for both forms.
    converted_ = GetDibBits(bitmap, 24, topDown_);
    if (converted_.empty()) return;
    base_ = converted_.data();
    stride_ = converted_.size() / static_cast<size_t>(height_);
}
