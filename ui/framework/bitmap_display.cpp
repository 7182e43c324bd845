// TBB's headers name a member `emit`, which Qt defines as a macro: they come before Qt's.
#include "base/parallel_ranges.h"

#include "ui/framework/bitmap_display.h"
#include "ui/framework/image_convert.h"

#include <QPainter>

#include <utility>
#include <vector>

void BitmapDisplay::Show(const ImageBitmap& bitmap)
{
    Clear();
    if (bitmap.IsEmpty()) return;
    bitmap_ = &bitmap;
    rows_ = WrapBitmapRows(bitmap);
    bottomUp_ = !rows_.isNull() && !bitmap.IsTopDown();
}

void BitmapDisplay::Clear()
{
    bitmap_ = nullptr;
    rows_ = QImage();
    bottomUp_ = false;
    tiles_.clear();
}

size_t BitmapDisplay::TileBytes() const
{
    size_t bytes = 0;
    for (const auto& [key, tile] : tiles_) bytes += static_cast<size_t>(tile.sizeInBytes());
    return bytes;
}

size_t BitmapDisplay::MostTileBytes(QSize shown)
{
    if (shown.isEmpty()) return 0;
    // An area meets at most one tile more than it fills, across and down.
    const size_t across = static_cast<size_t>(shown.width() + kTileSide - 2) / kTileSide + 1;
    const size_t down = static_cast<size_t>(shown.height() + kTileSide - 2) / kTileSide + 1;
    return across * down * kTileSide * kTileSide * 4;
}

void BitmapDisplay::Draw(QPainter& painter, QPoint target, const QRect& area)
{
    const QRect shown = area.intersected(Bounds());
    // Image pixel p lands on p + offset.
    const QPoint offset = target - area.topLeft();
    if (WrapsRows()) {
        if (!shown.isEmpty()) DrawRows(painter, offset, shown);
    } else {
        DrawTiles(painter, offset, shown);
    }
}

void BitmapDisplay::DrawRows(QPainter& painter, QPoint offset, const QRect& shown) const
{
    if (!bottomUp_) {
        painter.drawImage(shown.topLeft() + offset, rows_, shown);
        return;
    }
    // Bottom-up rows: the shown rows, last first, mirrored into place.
    painter.save();
    painter.translate(shown.left() + offset.x(), shown.top() + offset.y() + shown.height());
    painter.scale(1, -1);
    painter.drawImage(QPoint(0, 0), rows_,
                      QRect(shown.left(), rows_.height() - shown.top() - shown.height(), shown.width(), shown.height()));
    painter.restore();
}

void BitmapDisplay::DrawTiles(QPainter& painter, QPoint offset, const QRect& shown)
{
    if (shown.isEmpty()) {
        tiles_.clear();
        return;
    }
    const int firstRow = shown.top() / kTileSide, lastRow = shown.bottom() / kTileSide;
    const int firstColumn = shown.left() / kTileSide, lastColumn = shown.right() / kTileSide;
    // Tiles out of sight go first, so the display never holds more than the shown tiles.
    std::erase_if(tiles_, [&](const auto& entry) {
        const auto [row, column] = entry.first;
        return row < firstRow || row > lastRow || column < firstColumn || column > lastColumn;
    });
    auto placeOf = [](int row, int column) { return QRect(column * kTileSide, row * kTileSide, kTileSide, kTileSide); };
    // The tiles coming into sight are converted on every core at once: a screenful scrolled
    // into view is many tiles, and the wrapped rows' paint runs on several threads too.
    std::vector<std::pair<QRect, QImage*>> missing;
    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = firstColumn; column <= lastColumn; ++column)
            if (QImage& tile = tiles_[{row, column}]; tile.isNull()) missing.emplace_back(placeOf(row, column), &tile);
    ParallelFor(missing.size(), [&](size_t i) { *missing[i].second = BitmapAreaToQImage(*bitmap_, missing[i].first); });
    for (const auto& [place, tile] : missing) tilesConverted_ += tile->isNull() ? 0 : 1;

    for (int row = firstRow; row <= lastRow; ++row)
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const QImage& tile = tiles_[{row, column}];
            if (tile.isNull()) continue;  // out of memory: that part stays unpainted
            const QRect place = placeOf(row, column);
            const QRect part = place.intersected(shown);
            painter.drawImage(part.topLeft() + offset, tile, part.translated(-place.topLeft()));
        }
}

QImage BitmapDisplay::Copy(const QRect& area) const
{
    const QRect inside = area.intersected(Bounds());
    if (inside.isEmpty()) return {};
    if (!WrapsRows()) return BitmapAreaToQImage(*bitmap_, inside);
    const QRect rows = bottomUp_ ? QRect(inside.left(), rows_.height() - inside.bottom() - 1, inside.width(), inside.height())
                                 : inside;
    QImage copy = rows_.copy(rows).convertToFormat(QImage::Format_RGB32);
    return bottomUp_ ? copy.mirrored(false, true) : copy;
}
