/*
 * Copies pixels between the image layer's bitmap and QImage, one row at a time.
 */
#include "app/framework/image_convert.h"

#include <cstring>

QImage ImageBitmapToQImage(const ImageBitmap& bitmap)
{
    if (bitmap.IsEmpty()) return {};
    // Rows are read in the order GetDibBits returns them, Width() * 4 bytes each and unpadded;
    // that layout is what rowBytes below assumes.
    const std::vector<uint8_t> pixels = GetDibBits(bitmap, 32, true);
    if (pixels.empty()) return {};
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    if (image.isNull()) return {};
    const size_t rowBytes = static_cast<size_t>(bitmap.Width()) * 4;
    for (int y = 0; y < bitmap.Height(); ++y) {
        auto* dest = reinterpret_cast<uint32_t*>(image.scanLine(y));
        std::memcpy(dest, pixels.data() + y * rowBytes, rowBytes);
        // Blue, green, red, x in memory is 0xXXRRGGBB; RGB32 wants the top byte set.
        for (int x = 0; x < bitmap.Width(); ++x) dest[x] |= 0xFF000000u;
    }
    return image;
}

ImageBitmap QImageToImageBitmap(const QImage& image)
{
    if (image.isNull()) return {};
    // Any source format is first brought to 32-bit RGB, so one loop reads every image.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // 24 bits per pixel: three bytes each, written blue, green, red, with alpha dropped.
    ImageBitmap bitmap = ImageBitmap::Create(rgb.width(), rgb.height(), 24, false);
    if (bitmap.IsEmpty()) return {};
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* src = reinterpret_cast<const uint32_t*>(rgb.constScanLine(y));
        uint8_t* dest = bitmap.Row(y);
        for (int x = 0; x < rgb.width(); ++x) {
            dest[3 * x] = static_cast<uint8_t>(qBlue(src[x]));
            dest[3 * x + 1] = static_cast<uint8_t>(qGreen(src[x]));
            dest[3 * x + 2] = static_cast<uint8_t>(qRed(src[x]));
        }
    }
    return bitmap;
}
