/*
 * Paints a 24-bit image in place through one ink helper that clips to the image. Every row is
 * first filled white, then the frame, grid, two curves and label strokes are drawn in that order,
 * so a later stroke overwrites an earlier one where they cross.
 */
#pragma once
// The synthetic plot image of the document benchmarks: white paper with a frame, a grid, two
// curves and a few "labels", a few percent ink.

#include "imagelayer/bitmap.h"

#include <algorithm>
#include <cmath>

inline ImageBitmap SyntheticPlot(int w, int h)
{
    ImageBitmap image = ImageBitmap::Create(w, h, 24, false);
    for (int y = 0; y < h; ++y) std::fill(image.Row(y), image.Row(y) + 3 * static_cast<size_t>(w), 255);
    auto ink = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        // Points off the image are dropped, so strokes may run past the edge, as the right frame
        // line at w - margin + 2 or a curve's y1 + t can.
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = image.Row(y) + 3 * static_cast<size_t>(x);
        // Pixels are stored blue, green, red.
        p[0] = b; p[1] = g; p[2] = r;
    };
    const int margin = w / 10;
    for (int t = 0; t < 3; ++t)
        for (int x = margin; x < w - margin; ++x) { ink(x, h - margin + t, 0, 0, 0); ink(x, margin + t, 0, 0, 0); }
    for (int t = 0; t < 3; ++t)
        for (int y = margin; y < h - margin; ++y) { ink(margin + t, y, 0, 0, 0); ink(w - margin + t, y, 0, 0, 0); }
    // Nine inner lines at tenths of the frame: for 800 x 600, margin is 80 and the rows fall at 80
    // + g * 44.
    for (int g = 1; g < 10; ++g) {
        for (int x = margin; x < w - margin; ++x) ink(x, margin + g * (h - 2 * margin) / 10, 200, 200, 200);
        for (int y = margin; y < h - margin; ++y) ink(margin + g * (w - 2 * margin) / 10, y, 200, 200, 200);
    }
    for (int x = margin; x < w - margin; ++x) {
        const double f = static_cast<double>(x - margin) / (w - 2 * margin);
        // f runs over [0, 1), so the sine spans 12 radians, close to two periods, with amplitude h
        // / 4 about the middle.
        const int y1 = h / 2 + static_cast<int>(std::sin(f * 12) * h / 4);
        const int y2 = h - margin - static_cast<int>(f * f * (h - 2 * margin));
        for (int t = -3; t <= 3; ++t) { ink(x, y1 + t, 200, 0, 0); ink(x, y2 + t, 0, 0, 200); }
    }
    // Forty labels down the left margin, each h / 150 rows of every other pixel over w / 40
    // columns.
    for (int label = 0; label < 40; ++label)
        for (int y = 0; y < h / 150; ++y)
            for (int x = 0; x < w / 40; x += 2) ink(margin / 4 + x, margin + label * (h - 2 * margin) / 40 + y, 0, 0, 0);
    return image;
}
