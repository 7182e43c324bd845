/*
 * Works out the magnifier's layout from the pane size and zoom level, then which image pixels a
 * cursor position shows. ComputeZoomGeometry fixes the odd cell counts, the bitmap size, the
 * crosshair and a frame centred in the pane. SourceClip takes that result and centres a window of
 * those cells on the cursor, clipping it to the image.
 */
#include "appcore/geometry/zoom_geometry.h"

#include <algorithm>
#include <cstdint>

namespace {

int CellsAcross(int side, int level)
{
    // Eight pixels of the side are left for the frame; for example, side 200 at level 5 gives 192
    // / 5 = 38 cells, which is made odd as 37.
    int cells = (side - 8) / level;
    // An odd count leaves one cell exactly in the middle, under the crosshair.
    if (cells % 2 == 0) --cells;
    return cells < 0 ? 1 : std::max(cells, 1);
}

}  // namespace

ZoomGeometry ComputeZoomGeometry(int width, int height, int level)
{
    ZoomGeometry g;
    g.level = level < 1 ? 5 : level;
    g.columns = CellsAcross(width, g.level);
    g.rows = CellsAcross(height, g.level);
    // A huge level gives a picture no pane shows (and no bitmap can hold); 64 bits keep the
    // frame arithmetic defined, and the results are held within int.
    const auto fit = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN / 4, INT32_MAX / 4)); };
    const int64_t bw = int64_t(g.level) * g.columns, bh = int64_t(g.level) * g.rows;
    g.bitmapWidth = fit(bw);
    g.bitmapHeight = fit(bh);
    g.crossX = g.bitmapWidth >> 1;
    g.crossY = g.bitmapHeight >> 1;
    // Centres the frame, which is 4 pixels wider than the picture; for example, width 200 with a
    // 185-pixel bitmap gives (200 - 185 - 2) >> 1 = 6.
    g.frameLeft = fit(((int64_t(width) - g.bitmapWidth) - 2) >> 1);
    g.frameTop = fit(((int64_t(height) - g.bitmapHeight) - 2) >> 1);
    g.frameWidth = g.bitmapWidth + 4;
    g.frameHeight = g.bitmapHeight + 4;
    // Continuing that example, (12 + 189) / 2 = 100, so PictureLeft is 100 - 92 = 8.
    g.frameCentreX = fit((2 * int64_t(g.frameLeft) + g.frameWidth) / 2);
    g.frameCentreY = fit((2 * int64_t(g.frameTop) + g.frameHeight) / 2);
    return g;
}

ZoomClip SourceClip(const ZoomGeometry& g, int x, int y, int imageWidth, int imageHeight)
{
    ZoomClip c;
    // 64 bits: a cursor near INT_MIN or INT_MAX must not wrap.
    c.windowLeft = int64_t(x) - g.columns / 2;
    c.windowTop = int64_t(y) - g.rows / 2;
    const int64_t left = std::max<int64_t>(c.windowLeft, 0);
    const int64_t top = std::max<int64_t>(c.windowTop, 0);
    const int64_t right = std::min<int64_t>(c.windowLeft + g.columns, imageWidth);
    const int64_t bottom = std::min<int64_t>(c.windowTop + g.rows, imageHeight);
    // When the window misses the image, every src and dst field stays 0, so Empty() is true.
    if (right <= left || bottom <= top) return c;
    c.srcLeft = int(left);
    c.srcTop = int(top);
    c.srcRight = int(right);
    c.srcBottom = int(bottom);
    // Continuing that example at level 5, the clipped part starts 15 cells in, at 75 screen
    // pixels.
    c.dstLeft = int((left - c.windowLeft) * g.level);
    c.dstTop = int((top - c.windowTop) * g.level);
    return c;
}
