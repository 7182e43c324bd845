// Many marks drawn as the pixels they cover look exactly like the same marks outlined one by
// one with the pen, selected marks over the others: sizes, thin and solid rings, clipping at
// the shown area's edges and at a partly repainted area, huge marks from far away, and many
// points on one pixel.

#include "ui/view/mark_layer.h"
#include "ui/view/overlay_marks.h"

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

int Differences(const QImage& a, const QImage& b)
{
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) differ += a.pixel(x, y) != b.pixel(x, y);
    return differ;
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
            EXPECT_EQ(Differences(Covered(layer, w, clip, c.S, c.T, c.points), expected), 0);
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
    EXPECT_EQ(Differences(image, Outlined(w, w.shown, 3, 2, points)), 0);
}

}  // namespace
