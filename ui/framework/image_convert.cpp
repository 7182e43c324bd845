#include "ui/framework/image_convert.h"

#include <cstring>

QImage ImageBitmapToQImage(const ImageBitmap& bitmap)
{
    if (bitmap.IsEmpty()) return {};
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

QImage DisplayImage(const ImageBitmap& bitmap, bool& flipped, bool& converted)
{
    QImage shown = WrapBitmapRows(bitmap);
    flipped = !shown.isNull() && !bitmap.IsTopDown();
    converted = shown.isNull();
    return converted ? ImageBitmapToQImage(bitmap) : shown;
}

ImageBitmap QImageToImageBitmap(const QImage& image)
{
    if (image.isNull()) return {};
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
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

namespace {

// The bitmap's table as Qt wants it: opaque, with missing entries black as the layer reads them.
QList<QRgb> OpaqueTable(const ImageBitmap& bitmap)
{
    QList<QRgb> table(1 << bitmap.BitCount(), qRgb(0, 0, 0));
    const auto& colors = bitmap.ColorTable();
    for (size_t i = 0; i < colors.size() && i < static_cast<size_t>(table.size()); ++i)
        table[static_cast<qsizetype>(i)] = 0xFF000000u | (colors[i] & 0xFFFFFF);
    return table;
}

// Qt's RGB32 is opaque only when every fourth byte is 0xFF.
bool FourthBytesOpaque(const ImageBitmap& bitmap)
{
    for (int r = 0; r < bitmap.Height(); ++r) {
        const uint8_t* p = bitmap.Bits() + static_cast<size_t>(r) * bitmap.Stride();
        for (int x = 0; x < bitmap.Width(); ++x)
            if (p[4 * x + 3] != 0xFF) return false;
    }
    return true;
}

}  // namespace

QImage WrapBitmapRows(const ImageBitmap& bitmap)
{
    if (bitmap.IsEmpty()) return {};
    QImage::Format format = QImage::Format_Invalid;
    switch (bitmap.BitCount()) {
    case 1: format = QImage::Format_Mono; break;
    case 8: format = QImage::Format_Indexed8; break;
    case 16:
        if (bitmap.Masks() == kMasks555) format = QImage::Format_RGB555;
        else if (bitmap.Masks() == kMasks565) format = QImage::Format_RGB16;
        break;
    case 24: format = QImage::Format_BGR888; break;
    case 32:
        if (bitmap.Masks() == kMasks888 && FourthBytesOpaque(bitmap)) format = QImage::Format_RGB32;
        break;
    default: break;
    }
    if (format == QImage::Format_Invalid) return {};
    // The const constructor shares the pixels and never writes to them.
    QImage image(static_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
                 static_cast<qsizetype>(bitmap.Stride()), format);
    if (bitmap.BitCount() <= 8) image.setColorTable(OpaqueTable(bitmap));
    return image;
}
