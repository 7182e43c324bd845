#include "ui/view/overlay_marks.h"

#include "ui/view/view_support.h"

#include <algorithm>
#include <cstdint>

using view_support::Settings;
using view_support::ToQColor;

PixelBox ShownBox(const ViewLayout& layout, ScrollPosition scroll, int margin)
{
    return {scroll.h - margin, scroll.v - margin, scroll.h + layout.shownWidth + margin,
            scroll.v + layout.shownHeight + margin};
}

QPen OverlayStyle::Pen(const QColor& color) const { return QPen(color, T, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin); }

OverlayStyle MarkStyle(int S)
{
    const AppSettings* s = Settings();
    OverlayStyle style;
    style.mark = ToQColor(s ? s->Markcolor : MakeColorref(255, 0, 0));
    style.selected = ToQColor(s ? s->Selectedcolor : MakeColorref(0, 192, 0));
    style.S = std::max(S, 0);
    style.T = s ? std::clamp(s->Symbolthickness, 1, 100) : 2;
    return style;
}

// A corner beyond the box moves onto the box's border, where the clip hides it, so far points
// and huge sizes never overflow.
void DrawSquare(QPainter& painter, PixelPoint p, int S, const PixelBox& box)
{
    if (!SquareTouches(p, S, box)) return;
    auto x = [&](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, box.left - 1, box.right + 1)); };
    auto y = [&](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, box.top - 1, box.bottom + 1)); };
    const int64_t s = std::max(S, 0);
    const int left = x(p.x - s), right = x(p.x + s), top = y(p.y - s), bottom = y(p.y + s);
    const QPoint corners[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    painter.drawPolygon(corners, 4);
}

// Each diagonal is (x + t, y + d t) for t in [-S, S], cut to the t whose point lies within one
// pixel of the box: its ends stay on the diagonal, so the clip shows the same pixels.
void DrawCross(QPainter& painter, PixelPoint p, int S, const PixelBox& box)
{
    if (!SquareTouches(p, S, box)) return;
    const int64_t s = std::max(S, 0), x = p.x, y = p.y;
    const int64_t left = int64_t{box.left} - 1, right = int64_t{box.right} + 1;
    const int64_t top = int64_t{box.top} - 1, bottom = int64_t{box.bottom} + 1;
    for (const int64_t d : {int64_t{1}, int64_t{-1}}) {
        const int64_t lo = std::max({-s, left - x, d > 0 ? top - y : y - bottom});
        const int64_t hi = std::min({s, right - x, d > 0 ? bottom - y : y - top});
        if (lo > hi) continue;
        painter.drawLine(static_cast<int>(x + lo), static_cast<int>(y + d * lo), static_cast<int>(x + hi),
                         static_cast<int>(y + d * hi));
    }
}
