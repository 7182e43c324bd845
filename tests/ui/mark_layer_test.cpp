// Many marks drawn as the pixels they cover look exactly like the same marks outlined one by
// one with the pen, selected marks over the others: sizes, thin and solid rings, clipping at
// the shown area's edges and at a partly repainted area, huge marks from far away, and many
// points on one pixel.

#include "ui/view/mark_layer.h"
#include "ui/view/overlay_marks.h"
#include "gui_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

namespace {

constexpr QRgb kWhite = 0xffffffff;
const QColor kMark(255, 0, 0), kSelected(0, 192, 0);

struct Point {
    PixelPoint at;
    bool selected;
};

// The shown area: client rectangle `shown`, its top-left showing image pixel `scroll`.
struct Window {
    QRect shown;
    QPoint scroll;
};

QImage Blank()
{
    QImage image(240, 180, QImage::Format_ARGB32_Premultiplied);
    image.fill(kWhite);
    return image;
}

void Prepare(QPainter& painter, const Window& w, const QRect& clip)
{
    painter.setClipRect(clip);
    painter.translate(w.shown.left() - w.scroll.x(), w.shown.top() - w.scroll.y());
}

// The marks outlined one by one: every plain mark, then every selected one.
QImage Outlined(const Window& w, const QRect& clip, int S, int T, const std::vector<Point>& points)
{
    QImage image = Blank();
    QPainter painter(&image);
    Prepare(painter, w, clip);
    OverlayStyle style;
    style.S = S;
    style.T = T;
    const PixelBox box{w.scroll.x() - T - 2, w.scroll.y() - T - 2, w.scroll.x() + w.shown.width() + T + 2,
                       w.scroll.y() + w.shown.height() + T + 2};
    for (const bool selected : {false, true}) {
        painter.setPen(style.Pen(selected ? kSelected : kMark));
        for (const Point& p : points)
            if (p.selected == selected) DrawSquare(painter, p.at, S, box);
    }
    return image;
}

// The marks as covered pixels over the image pixels `clip` shows.
QImage Covered(MarkLayer& layer, const Window& w, const QRect& clip, int S, int T, const std::vector<Point>& points)
{
    QImage image = Blank();
    QPainter painter(&image);
    Prepare(painter, w, clip);
    const QRect area = clip.translated(w.scroll - w.shown.topLeft());
    layer.Begin({area.left(), area.top(), area.right(), area.bottom()}, S, T, 2);
    for (const Point& p : points) layer.Add(p.selected ? 1 : 0, p.at);
    layer.Draw(painter, {kMark, kSelected});
    return image;
}

// Seeded points over and around the shown pixels, some on one pixel, a third selected.
std::vector<Point> Scatter(int count, int from, int to, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> coordinate(from, to);
    std::vector<Point> points;
    for (int i = 0; i < count; ++i) points.push_back({{coordinate(random), coordinate(random)}, random() % 3 == 0});
    for (int i = 0; i < count / 10; ++i) points.push_back(points[static_cast<size_t>(i) * 7 % points.size()]);
    return points;
}

TEST(MarkLayer, CoversWhatTheOutlinesPaint)
{
    struct Case {
        const char* name;
        int S, T;
        std::vector<Point> points;
    };
    const Window w{QRect(12, 9, 200, 150), QPoint(35, 20)};
    const Case cases[] = {
        {"thin", 3, 1, Scatter(300, 0, 260, 1)},
        {"default", 3, 2, Scatter(300, 0, 260, 2)},
        {"odd pen", 5, 3, Scatter(200, 0, 260, 3)},
        {"wide pen", 9, 6, Scatter(150, 0, 260, 4)},
        {"solid", 2, 5, Scatter(200, 0, 260, 5)},
        {"one pixel half-size", 1, 2, Scatter(300, 0, 260, 6)},
        {"no size", 0, 2, Scatter(50, 0, 260, 7)},
        // Huge marks, from centres far beyond the shown area: through the centre bitmap, and
        // stamped one by one.
        {"huge", 700, 3, Scatter(60, -900, 1200, 8)},
        {"huger", 1500, 4, Scatter(60, -1700, 1900, 9)},
        {"crowded", 4, 2, std::vector<Point>(500, Point{{100, 90}, false})},
        {"range ends", 3, 2, {{{INT_MIN, INT_MIN}, false}, {{INT_MAX, INT_MAX}, true}, {{INT_MAX, 50}, false}, {{40, 25}, true}}},
    };
    // The whole shown area, and a repaint of a part of it at its bottom-right edge.
    const QRect clips[] = {w.shown, QRect(150, 100, 70, 70).intersected(w.shown)};
    MarkLayer layer;
    for (const Case& c : cases) {
        for (const QRect& clip : clips) {
            SCOPED_TRACE(testing::Message() << c.name << " clip " << clip.x() << "," << clip.y());
            const QImage expected = Outlined(w, clip, c.S, c.T, c.points);
            EXPECT_EQ(DifferingPixels(Covered(layer, w, clip, c.S, c.T, c.points), expected), 0);
        }
    }
}

TEST(MarkLayer, SelectedMarksShowOverPlainOnes)
{
    const Window w{QRect(0, 0, 100, 100), QPoint(0, 0)};
    // The selected mark comes first, the plain one overlapping it after.
    const std::vector<Point> points = {{{50, 50}, true}, {{53, 50}, false}};
    MarkLayer layer;
    const QImage image = Covered(layer, w, w.shown, 3, 2, points);
    EXPECT_EQ(image.pixelColor(49, 46), kSelected);  // where the rings cross
    EXPECT_EQ(image.pixelColor(56, 50), kMark);
    EXPECT_EQ(DifferingPixels(image, Outlined(w, w.shown, 3, 2, points)), 0);
}

}  // namespace

namespace {

// The ring's pixels filled one point at a time: the square of `side` from centre + offset, less
// the square inside it `thickness` pixels in and any open corners.
QImage Filled(const QRect& area, const MarkRing& ring, const std::vector<Point>& points)
{
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(kWhite);
    for (const bool selected : {false, true})
        for (const Point& p : points) {
            if (p.selected != selected) continue;
            const int64_t left = int64_t{p.at.x} + ring.offset, top = int64_t{p.at.y} + ring.offset;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const int64_t dx = x - left, dy = y - top, n = ring.side, t = ring.thickness;
                    const bool outer = dx >= 0 && dy >= 0 && dx < n && dy < n;
                    const bool inner = dx >= t && dy >= t && dx < n - t && dy < n - t;
                    const bool open = ring.openLeftCorners && dx == 0 && (dy == 0 || dy == n - 1);
                    if (outer && !inner && !open) image.setPixelColor(x - area.left(), y - area.top(), selected ? kSelected : kMark);
                }
        }
    return image;
}

// Rings of any side and offset, such as the magnifier's around a magnified pixel: odd and even
// sides, off-centre, solid, one pixel, none, with and without open left corners.
TEST(MarkLayer, CoversAnyRingAsItsPixelsFilled)
{
    const MarkRing rings[] = {{-1, 6, 2}, {-1, 12, 2}, {-1, 2, 2}, {-1, 5, 2}, {0, 7, 1},
                              {-4, 9, 5}, {2, 3, 1}, {-1, 1, 1}, {-1, 0, 2}, {-3, 8, 0},
                              {-1, 6, 2, true}, {-1, 18, 2, true}, {-1, 3, 2, true}, {-2, 7, 1, true},
                              {-1, 2, 2, true}, {-1, 1, 1, true}};
    const QRect area(20, 10, 150, 120);
    const std::vector<Point> points = Scatter(150, 0, 190, 11);
    MarkLayer layer;
    for (const MarkRing& ring : rings) {
        SCOPED_TRACE(testing::Message() << "offset " << ring.offset << " side " << ring.side << " thickness " << ring.thickness);
        QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(kWhite);
        QPainter painter(&image);
        painter.translate(-area.left(), -area.top());
        layer.Begin({area.left(), area.top(), area.right(), area.bottom()}, ring, 2);
        for (const Point& p : points) layer.Add(p.selected ? 1 : 0, p.at);
        layer.Draw(painter, {kMark, kSelected});
        painter.end();
        EXPECT_EQ(DifferingPixels(image, Filled(area, ring, points)), 0);
    }
}

}  // namespace
