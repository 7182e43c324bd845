// The window's display of a bitmap against today's: DisplayImage's wrapped rows or converted
// copy, painted the way the view painted it, for every depth, palette, mask and row order, at
// scroll offsets, the picture's edges, tile borders and partial paints.

#include "gui_test_support.h"
#include "ui/framework/bitmap_display.h"
#include "ui/framework/image_convert.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr QRgb kUnpainted = 0xFF010203;

// Today's paint of image area `area` at `target`, as the view did it with the display image.
void PaintAsToday(QPainter& painter, const ImageBitmap& bitmap, QPoint target, const QRect& area)
{
    bool flipped = false, converted = false;
    const QImage display = DisplayImage(bitmap, flipped, converted);
    const int w = area.width(), h = area.height();
    if (!flipped) {
        painter.drawImage(target, display, area);
    } else {
        painter.save();
        painter.translate(target.x(), target.y() + h);
        painter.scale(1, -1);
        painter.drawImage(QPoint(0, 0), display, QRect(area.left(), display.height() - area.top() - h, w, h));
        painter.restore();
    }
}

// Today's copy of a window for the magnifier, out of the display image.
QImage CopyAsToday(const ImageBitmap& bitmap, const QRect& area)
{
    bool flipped = false, converted = false;
    const QImage display = DisplayImage(bitmap, flipped, converted);
    const QRect rows = flipped ? QRect(area.left(), display.height() - area.bottom() - 1, area.width(), area.height()) : area;
    const QImage copy = display.copy(rows).convertToFormat(QImage::Format_RGB32);
    return flipped ? copy.mirrored(false, true) : copy;
}

// How many pixels of `now` differ from `today`, and where the first one is.
std::string Differences(const QImage& now, const QImage& today)
{
    if (now.size() != today.size()) return "sizes differ";
    QPoint first;
    const int wrong = DifferingPixels(now, today, &first);
    return wrong ? std::to_string(wrong) + " pixels differ first at " + std::to_string(first.x()) + "," + std::to_string(first.y()) : "";
}

// A screen of `size` with image area `area` painted at `target`, inside `clip` only.
template <typename Paint>
QImage Screen(QSize size, const QRect& clip, Paint paint)
{
    QImage screen(size, QImage::Format_RGB32);
    screen.fill(kUnpainted);
    QPainter painter(&screen);
    painter.setClipRect(clip);
    paint(painter);
    return screen;
}

struct Form {
    const char* name;
    int depth;
    int colours;  // table entries; fewer than the depth allows leaves indices without a colour
    ChannelMasks masks;
    bool opaqueFourth;  // 32 bits: every fourth byte 0xFF
};

// Bytes that vary from pixel to pixel and row to row, so a pixel shown from the wrong place shows.
ImageBitmap Picture(const Form& f, bool topDown, int width, int height)
{
    std::vector<RgbQuad> table;
    for (int i = 0; i < f.colours; ++i) table.push_back(MakeRgbQuad(i * 41, 255 - i * 3, (i * 97) & 255));
    ImageBitmap b = ImageBitmap::Create(width, height, f.depth, topDown, table, f.depth >= 16 ? &f.masks : nullptr);
    for (int y = 0; y < height; ++y)
        for (size_t k = 0; k < b.Stride(); ++k) {
            const bool fourth = f.depth == 32 && k % 4 == 3;
            b.Row(y)[k] = static_cast<uint8_t>(fourth && f.opaqueFourth ? 0xFF : (k * 7 + y * 13 + (k * y) % 11) % 251);
        }
    return b;
}

const Form kForms[] = {
    {"1-bit", 1, 2, {}, false},
    {"1-bit, one colour", 1, 1, {}, false},
    {"4-bit", 4, 16, {}, false},
    {"4-bit, five colours", 4, 5, {}, false},
    {"8-bit", 8, 256, {}, false},
    {"8-bit, 200 colours", 8, 200, {}, false},
    {"16-bit 5-5-5", 16, 0, kMasks555, false},
    {"16-bit 5-6-5", 16, 0, kMasks565, false},
    {"16-bit 4-4-4", 16, 0, {0x0F00, 0x00F0, 0x000F}, false},
    {"24-bit", 24, 0, {}, false},
    {"32-bit opaque", 32, 0, kMasks888, true},
    {"32-bit, fourth bytes not opaque", 32, 0, kMasks888, false},
    {"32-bit 10-10-10", 32, 0, {0x3FF00000, 0x000FFC00, 0x000003FF}, false},
};

}  // namespace

TEST(BitmapDisplay, ShowsTodaysPixelsAtEveryDepthScrollEdgeAndPartialPaint)
{
    // Not a whole number of tiles either way; the window is smaller than the picture.
    constexpr int kWidth = 600, kHeight = 530;
    const QSize screen(420, 330);
    const QPoint target(10, 20);
    const QSize shown(400, 300);
    struct View {
        QPoint scroll;
        QRect clip;  // the part a paint event repaints
    };
    const QRect whole(QPoint(0, 0), screen);
    const View views[] = {
        {{0, 0}, whole},
        {{17, 9}, whole},
        {{255, 255}, whole},                                    // tile borders at the window's corner
        {{kWidth - 400, kHeight - 300}, whole},                 // the picture's right and bottom edges
        {{kWidth - 400, kHeight - 300}, QRect(380, 290, 40, 40)},  // a partial paint at those edges
        {{100, 40}, QRect(50, 60, 33, 47)},                     // a partial paint after a scroll
        {{0, 0}, whole},                                        // back: tiles of the first view again
    };
    for (const Form& form : kForms)
        for (bool topDown : {false, true}) {
            const ImageBitmap bitmap = Picture(form, topDown, kWidth, kHeight);
            ASSERT_FALSE(bitmap.IsEmpty()) << form.name;
            const std::string name = std::string(form.name) + (topDown ? " top-down" : " bottom-up");
            BitmapDisplay display;  // one display for every view, as a window keeps it
            display.Show(bitmap);
            for (const View& v : views) {
                const QRect area(v.scroll, shown);
                const QImage today = Screen(screen, v.clip, [&](QPainter& p) { PaintAsToday(p, bitmap, target, area); });
                const QImage now = Screen(screen, v.clip, [&](QPainter& p) { display.Draw(p, target, area); });
                EXPECT_EQ(Differences(now, today), "") << name << " at scroll " << v.scroll.x() << "," << v.scroll.y();
                EXPECT_LE(display.TileBytes(), BitmapDisplay::MostTileBytes(shown)) << name;
            }
            // The magnifier's windows: inside, across tile borders, at and beyond the corners.
            for (const QRect& window : {QRect(17, 9, 45, 45), QRect(230, 500, 45, 30), QRect(0, 0, 1, 1),
                                        QRect(kWidth - 20, kHeight - 7, 20, 7)})
                EXPECT_EQ(Differences(display.Copy(window), CopyAsToday(bitmap, window)), "")
                    << name << " window at " << window.x() << "," << window.y();
            EXPECT_TRUE(display.Copy(QRect(kWidth, 0, 10, 10)).isNull()) << name;
            const bool wraps = display.WrapsRows();
            bool flipped = false, converted = false;
            DisplayImage(bitmap, flipped, converted);
            EXPECT_EQ(wraps, !converted) << name << ": wrapped where today's display wrapped";
            if (wraps) {
                EXPECT_EQ(display.TilesConverted(), 0) << name;
            }
        }
}

// Tiles are converted once while they stay in sight, and let go when they leave it.
TEST(BitmapDisplay, ConvertsEachTileOnceWhileShownAndDropsItOutOfSight)
{
    const ImageBitmap bitmap = Picture(kForms[2], false, 2000, 1500);
    BitmapDisplay display;
    display.Show(bitmap);
    QImage screen(300, 200, QImage::Format_RGB32);
    auto paint = [&](QRect area) {
        QPainter painter(&screen);
        display.Draw(painter, {0, 0}, area);
    };
    paint(QRect(0, 0, 300, 200));
    EXPECT_EQ(display.TilesConverted(), 2);  // two tiles across, one down
    paint(QRect(0, 0, 300, 200));
    paint(QRect(10, 10, 300, 200));
    EXPECT_EQ(display.TilesConverted(), 2) << "a repaint and a small scroll convert nothing";
    paint(QRect(1200, 1000, 300, 200));
    EXPECT_EQ(display.TilesConverted(), 6);
    EXPECT_EQ(display.TileBytes(), 4u * BitmapDisplay::kTileSide * BitmapDisplay::kTileSide * 4) << "the first tiles went";
    display.Show(bitmap);  // the pixels changed
    EXPECT_EQ(display.TileBytes(), 0u);
    paint(QRect(1200, 1000, 300, 200));
    EXPECT_EQ(display.TilesConverted(), 10);
    display.Clear();
    paint(QRect(0, 0, 300, 200));
    EXPECT_EQ(display.TileBytes(), 0u);
    EXPECT_TRUE(display.Copy(QRect(0, 0, 5, 5)).isNull());
}
