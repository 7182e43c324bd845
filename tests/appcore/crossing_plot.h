#pragma once
// A plot on which coloured curves cross: pure red and blue curves and a dark green straight line
// over a light grey grid on white paper. Each curve remembers its own stroke, so a trace can be
// measured against it.

#include "tests/appcore/trace_image.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

struct CrossingCurve {
    uint32_t color;                  // 0x00RRGGBB
    std::vector<uint8_t> stroke;     // the pixels its brush covered, one byte per pixel
    std::vector<PixelPoint> anchors; // on its stroke, near its two ends
};

struct CrossingPlot {
    TraceImage image;
    std::vector<CrossingCurve> curves;  // red, blue, green

    // Share of the path's points within 2 px of the curve's own stroke.
    double ShareOnStroke(const CrossingCurve& curve, const std::vector<PixelPoint>& path) const
    {
        if (path.empty()) return 0;
        int near = 0;
        for (PixelPoint p : path) {
            bool found = false;
            for (int dy = -2; dy <= 2 && !found; ++dy)
                for (int dx = -2; dx <= 2 && !found; ++dx) {
                    const int x = p.x + dx, y = p.y + dy;
                    found = dx * dx + dy * dy <= 4 && x >= 0 && y >= 0 && x < image.width && y < image.height &&
                            curve.stroke[static_cast<size_t>(y) * image.width + x];
                }
            near += found;
        }
        return static_cast<double>(near) / static_cast<double>(path.size());
    }
};

// 1000 x 800. The curves run from x = 60 to 940 and cross each other several times; they are
// painted red, blue, green, each over the ones before. A stroke covers the pixels whose centres
// lie closer than stroke / 2 to the curve.
inline CrossingPlot MakeCrossingPlot(int stroke = 2)
{
    constexpr int kWidth = 1000, kHeight = 800, kLeft = 60, kRight = 940;
    CrossingPlot plot{TraceImage(kWidth, kHeight), {}};
    for (int g = 0; g <= 10; ++g) {
        plot.image.Row(50 + g * 70, 50, 950, 0xC8C8C8);
        for (int y = 50; y <= 750; ++y) plot.image.Set(50 + g * 90, y, 0xC8C8C8);
    }
    const double pi = std::acos(-1.0);
    auto red = [&](double x) { return 400 + 200 * std::sin(2.5 * pi * (x - kLeft) / (kRight - kLeft)); };
    auto blue = [&](double x) { return 400 - 180 * std::sin(1.6 * pi * (x - kLeft) / (kRight - kLeft) + 0.5); };
    auto green = [&](double x) { return 700 - 560 * (x - kLeft) / (kRight - kLeft); };
    const std::vector<std::pair<uint32_t, std::function<double(double)>>> shapes = {
        {0xFF0000, red}, {0x0000FF, blue}, {0x008000, green}};
    const double radius = stroke / 2.0;
    const int reach = static_cast<int>(std::ceil(radius));
    for (const auto& [color, y] : shapes) {
        CrossingCurve curve{color, std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight, 0), {}};
        // Dense samples along the curve, so steep parts are covered too.
        for (double x = kLeft; x <= kRight; x += 0.05) {
            const double cy = y(x);
            for (int py = static_cast<int>(cy) - reach; py <= static_cast<int>(cy) + reach + 1; ++py)
                for (int px = static_cast<int>(x) - reach; px <= static_cast<int>(x) + reach + 1; ++px)
                    if ((px - x) * (px - x) + (py - cy) * (py - cy) < radius * radius) {
                        plot.image.Set(px, py, color);
                        curve.stroke[static_cast<size_t>(py) * kWidth + px] = 1;
                    }
        }
        // The anchors: the stroke's pixels nearest to the curve at either end.
        for (double x : {kLeft + 3.0, kRight - 3.0}) {
            PixelPoint best{0, 0};
            double bestDistance = 1e9;
            for (int py = static_cast<int>(y(x)) - 2; py <= static_cast<int>(y(x)) + 2; ++py)
                for (int px = static_cast<int>(x) - 2; px <= static_cast<int>(x) + 2; ++px) {
                    const double d = (px - x) * (px - x) + (py - y(x)) * (py - y(x));
                    if (curve.stroke[static_cast<size_t>(py) * kWidth + px] && d < bestDistance) {
                        best = {px, py};
                        bestDistance = d;
                    }
                }
            curve.anchors.push_back(best);
        }
        plot.curves.push_back(std::move(curve));
    }
    return plot;
}
