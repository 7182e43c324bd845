#pragma once
// The one rule for the marks a window draws over the image: points, trace anchors, traced
// positions and symbol matches take the same style (Markcolor, Selectedcolor, half-size S from
// the marker size, pen width T from the marker thickness, clamped) and the same geometry,
// computed in 64 bits and cut to the shown part, so no size or position can overflow.

#include "appcore/geometry/overlay_clip.h"
#include "appcore/geometry/view_geometry.h"

#include <QColor>
#include <QLineF>
#include <QPainter>
#include <QPen>

// The shown image pixels widened by `margin`, where overlays may still show.
PixelBox ShownBox(const ViewLayout& layout, ScrollPosition scroll, int margin);

struct OverlayStyle {
    QColor mark, selected;
    int S = 3;  // half the mark's size
    int T = 2;  // pen width
    // A pen of width T with square ends and corners.
    QPen Pen(const QColor& color) const;
};

// The style from the settings (their defaults without an application) with half-size `S`.
OverlayStyle MarkStyle(int S);

// The outline (x-S, y-S) -> (x+S, y-S) -> (x+S, y+S) -> (x-S, y+S), when it can show.
void DrawSquare(QPainter& painter, PixelPoint p, int S, const PixelBox& box);
// The diagonals (x-S, y-S) -> (x+S, y+S) and (x-S, y+S) -> (x+S, y-S), when they can show.
void DrawCross(QPainter& painter, PixelPoint p, int S, const PixelBox& box);

// A one-pixel polyline through the points, cut to the box piece by piece.
template <typename Points, typename PixelOf>
void DrawPolyline(QPainter& painter, const Points& points, PixelOf pixelOf, const PixelBox& box)
{
    for (size_t i = 1; i < points.size(); ++i) {
        double x0, y0, x1, y1;
        if (ClipSegment(pixelOf(points[i - 1]), pixelOf(points[i]), box, x0, y0, x1, y1))
            painter.drawLine(QLineF(x0, y0, x1, y1));
    }
}
