/*
 * Builds disabled pixmaps by fading each size an icon offers and adding the copy under the
 * Disabled mode.
 */
#include "ui/framework/disabled_icon.h"

#include <QPixmap>

QImage DisabledIconImage(const QImage& image)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = row[x];
            // Grey runs from 128 for black to 255 for white, so dark icons turn light; full alpha
            // 255 becomes 102.
            const int grey = 128 + qGray(p) / 2;
            row[x] = qRgba(grey, grey, grey, qAlpha(p) * 2 / 5);
        }
    }
    return out;
}

QIcon IconWithDisabledLook(const QString& path)
{
    QIcon icon(path);
    for (const QSize& size : icon.availableSizes()) {
        const QPixmap normal = icon.pixmap(size);
        icon.addPixmap(QPixmap::fromImage(DisabledIconImage(normal.toImage())), QIcon::Disabled);
    }
    return icon;
}
