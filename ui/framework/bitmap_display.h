#pragma once
// How a window shows a bitmap without a second copy of it. Rows Qt reads as they are (see
// WrapBitmapRows) are wrapped and drawn straight from the bitmap, bottom-up ones through a
// vertical flip of the painter. Other rows (4-bit, other channel masks, 32-bit whose fourth
// bytes are not all opaque) are converted in tiles: each tile once, when it first comes into
// sight, and let go when it leaves; so the display holds about a screen's worth of pixels
// whatever the picture's size, and a paint of tiles it has only draws them.

#include "imagelayer/bitmap.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstddef>
#include <map>
#include <utility>

class QPainter;

class BitmapDisplay {
public:
    // The side of a converted tile: 256 KB of RGB32, small beside a screen.
    static constexpr int kTileSide = 256;

    // Shows `bitmap` from now on; call it again after every change of its pixels or of their
    // address. The display reads the bitmap while it draws, so the bitmap must outlive that.
    void Show(const ImageBitmap& bitmap);
    void Clear();

    // Draws image area `area` (pixels from the top, as the window shows them) with its top-left
    // corner at `target`. `area` is all the window shows: tiles outside it are let go.
    void Draw(QPainter& painter, QPoint target, const QRect& area);
    // Image area `area` as a top-down RGB32 copy, with the pixels Draw shows there; null when
    // the area lies outside the picture.
    QImage Copy(const QRect& area) const;

    int Width() const { return bitmap_ ? bitmap_->Width() : 0; }
    int Height() const { return bitmap_ ? bitmap_->Height() : 0; }
    // Whether the bitmap's own rows are drawn, with no conversion at all.
    bool WrapsRows() const { return !rows_.isNull(); }
    // Tiles converted since the display was made, and the bytes the tiles held now take.
    int TilesConverted() const { return tilesConverted_; }
    size_t TileBytes() const;
    // The most the tiles take while a window shows an area of `shown` pixels.
    static size_t MostTileBytes(QSize shown);

private:
    QRect Bounds() const { return QRect(0, 0, Width(), Height()); }
    void DrawRows(QPainter& painter, QPoint offset, const QRect& shown) const;
    void DrawTiles(QPainter& painter, QPoint offset, const QRect& shown);

    const ImageBitmap* bitmap_ = nullptr;
    QImage rows_;            // the wrapped rows in memory order, or null
    bool bottomUp_ = false;  // rows_ runs from the bottom row up
    std::map<std::pair<int, int>, QImage> tiles_;  // by (row, column) of tiles
    int tilesConverted_ = 0;
};
