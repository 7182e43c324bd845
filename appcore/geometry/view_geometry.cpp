/*
 * Lays out the image area from the client rectangle, and converts client positions, image pixels
 * and graph values. ComputeLayout's imageOrigin and shown size feed ClientToImage and
 * ImageToClient. PixelToGraph and GraphToPixel apply the affine AxisTransformation and its
 * inverse, with a logarithm on a logarithmic axis. ShiftMarkers re-anchors B1 and B2 after moving
 * the markers, so the reference markers still map to their values.
 */
#include "appcore/geometry/view_geometry.h"

#include "appcore/values/clamped_int.h"

#include <algorithm>
#include <climits>
#include <cmath>

ViewLayout ComputeLayout(const ClientRect& c, int panelHeight, int imageWidth, int imageHeight)
{
    ViewLayout layout;
    // The image area starts 10 pixels below a panel when there is one: top 0 with a panel 40 high
    // gives t = 50 and a frame from 60.
    const int t = c.top + (panelHeight >= 0 ? panelHeight + 10 : 0);
    // The frame keeps a 10-pixel margin on each side, so a client from 0 to 400 gives a frame from
    // 10 to 390.
    layout.frame = {c.left + 10, t + 10, c.left + 10 + (c.right - c.left - 20), t + 10 + (c.bottom - t - 20)};
    layout.horizontalBar = {c.left + 11, c.bottom - 31, c.right - 31, c.bottom - 11};
    layout.verticalBar = {c.right - 31, t + 11, c.right - 11, c.bottom - 31};
    layout.imageOrigin = {c.left + 12, t + 12};
    // The shown area is the frame less 12 pixels on each side: a frame 380 wide shows 356.
    layout.shownWidth = layout.frame.Width() - 24;
    layout.shownHeight = layout.frame.Height() - 24;
    // An image no larger than the shown area gets no scroll range; one 500 wide in 356 scrolls by
    // 144.
    layout.scrollRangeH = std::max(imageWidth - layout.shownWidth, 0);
    layout.scrollRangeV = std::max(imageHeight - layout.shownHeight, 0);
    return layout;
}

bool ClientToImage(const ViewLayout& layout, ScrollPosition scroll, int imageWidth, int imageHeight, PixelPoint& p)
{
    const PixelPoint o = layout.imageOrigin;
    // Inside is judged on the client position; the conversion below happens either way.
    const bool inside = o.x <= p.x && p.x <= o.x + layout.shownWidth && o.y <= p.y && p.y <= o.y + layout.shownHeight;
    p = {p.x - o.x + scroll.h, p.y - o.y + scroll.v};
    return inside && p.x >= 0 && p.x < imageWidth && p.y >= 0 && p.y < imageHeight;
}

void ImageToClient(const ViewLayout& layout, ScrollPosition scroll, PixelPoint& p)
{
    p = {p.x + layout.imageOrigin.x - scroll.h, p.y + layout.imageOrigin.y - scroll.v};
}

bool PixelToGraph(const AxisTransformation& t, bool axisSet, PixelPoint pixel, double& X, double& Y)
{
    if (!axisSet) {
        X = Y = 0;
        return false;
    }
    const double px = pixel.x, py = pixel.y;
    // On a logarithmic axis this affine result is the logarithm of the value, so exp gives the
    // value itself.
    X = t.A1 * px + t.A3 * py + t.B1;
    Y = t.A2 * px + t.A4 * py + t.B2;
    if (t.logX) X = std::exp(X);
    if (t.logY) Y = std::exp(Y);
    return true;
}

bool GraphToPixel(const AxisTransformation& t, double X, double Y, int& px, int& py)
{
    // A value of 0 or below on a logarithmic axis yields minus infinity or NaN here, which the
    // fits check rejects.
    const double x = t.logX ? std::log(X) : X;
    const double y = t.logY ? std::log(Y) : Y;
    const double det = t.A1 * t.A4 - t.A2 * t.A3;
    if (det == 0 || !std::isfinite(det)) return false;
    // Cramer's rule inverts the 2x2 matrix; adding 0.5 and flooring rounds halves upward, so 2.5
    // gives 3 and -2.5 gives -2.
    const double fx = std::floor((t.A4 * (x - t.B1) - t.A3 * (y - t.B2)) / det + 0.5);
    const double fy = std::floor((t.A1 * (y - t.B2) - t.A2 * (x - t.B1)) / det + 0.5);
    // Only finite values inside int's range become pixels.
    auto fits = [](double v) { return std::isfinite(v) && v >= INT_MIN && v <= INT_MAX; };
    if (!fits(fx) || !fits(fy)) return false;
    px = static_cast<int>(fx);
    py = static_cast<int>(fy);
    return true;
}

void AlignToMarker(const AxisMarkers& markers, PixelPoint& p)
{
    // The differences are taken in long long, so markers and points far apart in the int range
    // cannot overflow.
    const int r = (markers.useSepAxes && markers.axisCount == 3) ? 2 : 0;
    const long long dx = std::llabs(static_cast<long long>(p.x) - markers.pixX[r]);
    const long long dy = std::llabs(static_cast<long long>(p.y) - markers.pixY[r]);
    // The larger distance decides: a point mostly to the side takes the marker's y and lines up
    // horizontally; a tie also lines up horizontally.
    if (dx >= dy) p.y = markers.pixY[r];
    else p.x = markers.pixX[r];
}

void ShiftMarkers(AxisMarkers& m, AxisTransformation& t, bool axisSet, int dx, int dy)
{
    // The bound is cut to 0..4, so an axisCount outside that range reads no further than marker 3.
    for (int i = 0; i < std::clamp(m.axisCount, 0, 4); ++i) {
        m.pixX[i] = ShiftClamped(m.pixX[i], dx);
        m.pixY[i] = ShiftClamped(m.pixY[i], dy);
    }
    if (!axisSet) return;
    const double x0 = t.logX ? std::log(m.valX[0]) : m.valX[0];
    // B1 makes marker 0's pixel map back to its X value (its logarithm on a logarithmic axis); B2
    // does the same for Y at marker 2 with separate axes, else at marker 0.
    t.B1 = x0 - (t.A1 * m.pixX[0] + t.A3 * m.pixY[0]);
    const int r = m.useSepAxes ? 2 : 0;
    const double yr = t.logY ? std::log(m.valY[r]) : m.valY[r];
    t.B2 = yr - (t.A2 * m.pixX[r] + t.A4 * m.pixY[r]);
}

AxisExtent GetAxisPixelExtent(bool axisSet, const AxisMarkers& m, const AxisTransformation& t)
{
    AxisExtent e;
    if (!axisSet) return e;
    if (m.useSepAxes) {
        e.xmin = std::min(m.valX[0], m.valX[1]);
        e.xmax = std::max(m.valX[0], m.valX[1]);
        e.ymin = std::min(m.valY[2], m.valY[3]);
        e.ymax = std::max(m.valY[2], m.valY[3]);
    } else {
        e.xmin = std::min({m.valX[0], m.valX[1], m.valX[2]});
        e.xmax = std::max({m.valX[0], m.valX[1], m.valX[2]});
        e.ymin = std::min({m.valY[0], m.valY[1], m.valY[2]});
        e.ymax = std::max({m.valY[0], m.valY[1], m.valY[2]});
    }
    // Widths are taken in the transformation's own space, as logarithms on a logarithmic axis.
    const double dX = t.logX ? std::log(e.xmax) - std::log(e.xmin) : e.xmax - e.xmin;
    const double dY = t.logY ? std::log(e.ymax) - std::log(e.ymin) : e.ymax - e.ymin;
    const double det = t.A1 * t.A4 - t.A2 * t.A3;
    // A near-singular transformation keeps the value ranges but leaves nx and ny at 0.
    if (det > -1e-15 && det < 1e-15) return e;
    // A non-finite extent (ln of a value <= 0) has no pixel size.
    auto extent = [](double v) { return std::isfinite(v) && v < INT_MAX ? static_cast<int>(v) : 0; };
    // nx combines in quadrature the horizontal pixel change of dX and of dY through the inverse
    // matrix, truncated toward zero; with the identity matrix and dX = 100, nx is 100.
    e.nx = extent(std::sqrt(std::pow(t.A4 * dX / det, 2) + std::pow(t.A3 * dY / det, 2)));
    e.ny = extent(std::sqrt(std::pow(t.A2 * dX / det, 2) + std::pow(t.A1 * dY / det, 2)));
    return e;
}

std::wstring PointCountText(int selected, int total)
{
    // A selection takes precedence over the total; with nothing selected a total of 1 reads "1
    // point" and every other total, 0 included, takes the plural.
    if (selected > 0) return std::to_wstring(selected) + L" of " + std::to_wstring(total) + L" selected";
    if (total == 1) return L"1 point";
    return std::to_wstring(total) + L" points";
}
