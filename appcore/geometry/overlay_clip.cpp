/*
 * Tests a marker square and a segment against a pixel box, working in 64-bit integers or doubles
 * so points near the int limits cannot overflow.
 */
#include "appcore/geometry/overlay_clip.h"

#include <cstdint>

bool SquareTouches(PixelPoint p, int half, const PixelBox& box)
{
    // A negative half-size counts as zero, so the square shrinks to the single pixel p.
    const int64_t h = half < 0 ? 0 : half;
    return int64_t{p.x} + h >= box.left && int64_t{p.x} - h <= box.right && int64_t{p.y} + h >= box.top &&
           int64_t{p.y} - h <= box.bottom;
}

// Liang-Barsky: the segment as a + t (b - a), t in [0, 1], narrowed edge by edge.
bool ClipSegment(PixelPoint a, PixelPoint b, const PixelBox& box, double& x0, double& y0, double& x1, double& y1)
{
    const double ax = a.x, ay = a.y;
    const double dx = static_cast<double>(b.x) - ax, dy = static_cast<double>(b.y) - ay;
    double t0 = 0, t1 = 1;
    auto edge = [&](double p, double q) {
        // A segment parallel to this edge survives only when it lies on the inner side; otherwise
        // r is where it crosses the edge, raising t0 when entering (p < 0) and lowering t1 when
        // leaving.
        if (p == 0) return q >= 0;
        const double r = q / p;
        if (p < 0) {
            if (r > t1) return false;
            if (r > t0) t0 = r;
        } else {
            if (r < t0) return false;
            if (r < t1) t1 = r;
        }
        return true;
    };
    if (!edge(-dx, ax - box.left) || !edge(dx, box.right - ax) || !edge(-dy, ay - box.top) || !edge(dy, box.bottom - ay))
        return false;
    x0 = ax + t0 * dx;
    y0 = ay + t0 * dy;
    x1 = ax + t1 * dx;
    y1 = ay + t1 * dy;
    return true;
}
