/*
 * Converts between the image layer's bitmap and Qt's image. Toward Qt it either wraps the bitmap's
 * own rows when their layout matches a Qt format, or copies pixels through the layer's 32-bit
 * readers into an opaque RGB32 image; DisplayImage chooses between the two. Toward the clipboard
 * it copies a QImage into a new 32-bit bitmap, strip by strip. Each copy forces the fourth byte to
 * 0xFF, because RGB32 reads it as alpha.
 */
#include "ui/framework/image_convert.h"

#include <algorithm>
#include <cstring>

QImage ImageBitmapToQImage(const ImageBitmap& bitmap)
{
    if (bitmap.IsEmpty()) return {};
    const std::vector<uint8_t> pixels = GetDibBits(bitmap, 32, true);
    if (pixels.empty()) return {};
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    if (image.isNull()) return {};
    // Rows of 32-bit pixels need no padding, so each is exactly width times 4 bytes: 12 for a
    // bitmap 3 pixels wide.
    const size_t rowBytes = static_cast<size_t>(bitmap.Width()) * 4;
    for (int y = 0; y < bitmap.Height(); ++y) {
        auto* dest = reinterpret_cast<uint32_t*>(image.scanLine(y));
        std::memcpy(dest, pixels.data() + y * rowBytes, rowBytes);
        // Blue, green, red, x in memory is 0xXXRRGGBB; RGB32 wants the top byte set.
        for (int x = 0; x < bitmap.Width(); ++x) dest[x] |= 0xFF000000u;
    }
    return image;
}

QImage BitmapAreaToQImage(const ImageBitmap& bitmap, const QRect& area)
{
    // The area is clipped to the bitmap first: a 10x10 area at (95,95) of a 100x100 bitmap becomes
    // 5x5, and one wholly outside becomes empty.
    const QRect inside = area.intersected(QRect(0, 0, bitmap.Width(), bitmap.Height()));
    if (inside.isEmpty()) return {};
    QImage image(inside.size(), QImage::Format_RGB32);
    if (image.isNull()) return {};
    for (int y = 0; y < inside.height(); ++y) {
        auto* dest = reinterpret_cast<uint32_t*>(image.scanLine(y));
        // Each row is read at its top-down index, so only the area's pixels are ever copied.
        ReadRowSpan32(bitmap, inside.top() + y, inside.left(), inside.width(), dest);
        for (int x = 0; x < inside.width(); ++x) dest[x] |= 0xFF000000u;
    }
    return image;
}

QImage DisplayImage(const ImageBitmap& bitmap, bool& flipped, bool& converted)
{
    QImage shown = WrapBitmapRows(bitmap);
    // Only a wrapped image can be flipped; a converted copy leaves `flipped` false.
    flipped = !shown.isNull() && !bitmap.IsTopDown();
    converted = shown.isNull();
    return converted ? ImageBitmapToQImage(bitmap) : shown;
}

ImageBitmap QImageToClipboardBitmap(const QImage& image)
{
    if (image.isNull()) return {};
    ImageBitmap bitmap = ImageBitmap::Create(image.width(), image.height(), 32, false);
    if (bitmap.IsEmpty()) return {};
    constexpr int kStripRows = 64;
    // An RGB32 source is read in place; any other format is converted 64 rows at a time, so at
    // most one converted strip exists besides the image and the bitmap.
    const bool opaque = image.format() == QImage::Format_RGB32;
    for (int top = 0; top < image.height(); top += kStripRows) {
        const int rows = std::min(kStripRows, image.height() - top);
        const QImage strip = opaque ? image : image.copy(0, top, image.width(), rows).convertToFormat(QImage::Format_RGB32);
        if (strip.isNull()) return {};
        // In the whole image the strip's rows start at its top; in a copied strip they start at
        // row 0.
        const int first = opaque ? top : 0;
        for (int y = 0; y < rows; ++y) {
            const auto* src = reinterpret_cast<const uint32_t*>(strip.constScanLine(first + y));
            auto* dest = reinterpret_cast<uint32_t*>(bitmap.Row(top + y));
            // Blue, green, red and 0xFF in memory: a window shows these rows as they are.
            for (int x = 0; x < image.width(); ++x) dest[x] = src[x] | 0xFF000000u;
        }
    }
    return bitmap;
}

namespace {

// The bitmap's table as Qt wants it: opaque, with missing entries black as the layer reads them.
QList<QRgb> OpaqueTable(const ImageBitmap& bitmap)
{
    // The table has 2^bits entries: 2 for 1-bit and 256 for 8-bit. Entries past the bitmap's own
    // table stay black, and extra colours are ignored.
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
        // Rows are reached by Stride, so the padding after each row is never tested; only the
        // fourth byte of each pixel within the width is.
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
        // Any other 16-bit masks leave the format invalid, so the caller converts.
        if (bitmap.Masks() == kMasks555) format = QImage::Format_RGB555;
        else if (bitmap.Masks() == kMasks565) format = QImage::Format_RGB16;
        break;
    case 24: format = QImage::Format_BGR888; break;
    case 32:
        // Other 32-bit masks, or a single pixel whose fourth byte is not 0xFF, leave the format
        // invalid, and DisplayImage converts instead.
        if (bitmap.Masks() == kMasks888 && FourthBytesOpaque(bitmap)) format = QImage::Format_RGB32;
        break;
    default: break;
    }
    if (format == QImage::Format_Invalid) return {};
    // The const constructor shares the pixels and never writes to them.
    QImage image(static_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
                 static_cast<qsizetype>(bitmap.Stride()), format);
    // Only the Mono and Indexed8 forms get this far with 8 bits or fewer, and both need the table.
    if (bitmap.BitCount() <= 8) image.setColorTable(OpaqueTable(bitmap));
    return image;
}
