/*
 * Builds the synthetic plot, the anchors on its red curve and the tracer input captured from the
 * two. The drawing and the anchors both use TracePlotCurveY, so each anchor lands on the middle
 * row of the red curve's three-pixel line, provided both are given the same size. The label noise
 * comes from a generator with a fixed seed, so every call yields the same pixels.
 */
#pragma once
// A seeded synthetic plot for the curve tracer: white paper, axes, a grid, three curves and
// blocks of "label" text; four anchors on the red curve, window size 10, Increasing X.

#include "appcore/tracing/trace_capture.h"
#include "imagelayer/bitmap.h"

#include <cmath>
#include <random>

// Red curve row: the sine of 5·x/w radians, scaled to h/5 and centred on h/2. Example for 4000 x
// 3000 at x = 1000: f = 0.25, sin(1.25)·600 ≈ 569.4, which rounds to 569, giving row 2069.
inline int TracePlotCurveY(int x, int w, int h)
{
    const double f = static_cast<double>(x) / w;
    return h / 2 + static_cast<int>(std::lround(std::sin(f * 5) * h / 5));
}

inline ImageBitmap TracePlotImage(int w = 4000, int h = 3000)
{
    ImageBitmap image = ImageBitmap::Create(w, h, 24, false);
    // Paper: every byte of each row's 3·w pixel bytes is set to 255.
    for (int y = 0; y < h; ++y) std::fill(image.Row(y), image.Row(y) + 3 * static_cast<size_t>(w), 255);
    // Stores bytes blue, green, red, so callers pass r, g, b and the order is reversed here;
    // points outside the picture are dropped, which lets curves and labels run off the edge.
    auto ink = [&](int x, int y, int r, int g, int b) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = image.Row(y) + 3 * static_cast<size_t>(x);
        p[0] = static_cast<uint8_t>(b);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(r);
    };
    // Both axes use w/10 as the margin, so for 4000 x 3000 it is 400 on every side.
    const int margin = w / 10;
    // g = 1..9 draws nine grey lines each way at tenths of the area inside the margins; for 4000 x
    // 3000 these are rows 620, 840, … and columns 720, 1040, ….
    for (int g = 1; g < 10; ++g) {
        for (int x = margin; x < w - margin; ++x) ink(x, margin + g * (h - 2 * margin) / 10, 200, 200, 200);
        for (int y = margin; y < h - margin; ++y) ink(margin + g * (w - 2 * margin) / 10, y, 200, 200, 200);
    }
    // Three-pixel axes: bottom rows h−margin to h−margin+2 and left columns margin−2 to margin.
    for (int t = 0; t < 3; ++t) {
        for (int x = margin; x < w - margin; ++x) ink(x, h - margin + t, 0, 0, 0);
        for (int y = margin; y < h - margin; ++y) ink(margin - t, y, 0, 0, 0);
    }
    for (int x = margin; x < w - margin; ++x) {
        const double f = static_cast<double>(x - margin) / (w - 2 * margin);
        const int red = TracePlotCurveY(x, w, h);
        const int blue = h - margin - static_cast<int>(f * f * (h - 2 * margin));
        const int green = margin + static_cast<int>(f * (h - 2 * margin));
        // Each curve is three rows thick; red is drawn first and green last, so where curves
        // cross, green covers the others.
        for (int t = -1; t <= 1; ++t) {
            ink(x, red + t, 220, 0, 0);
            ink(x, blue + t, 0, 0, 220);
            ink(x, green + t, 0, 160, 0);
        }
    }
    // Labels: blocks of random dark "glyphs" along the axes.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> bit(0, 1);
    // Each of the 30 labels takes a 60 x 12 left-side block and then a bottom block from the same
    // generator, so reordering these loops changes every later pixel.
    for (int label = 0; label < 30; ++label) {
        const int top = margin + label * (h - 2 * margin) / 30;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 60; ++x)
                if (bit(random)) ink(margin / 3 + x, top + y, 30, 30, 30);
        const int left = margin + label * (w - 2 * margin) / 30;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 60; ++x)
                if (bit(random)) ink(left + x, h - margin / 2 + y, 30, 30, 30);
    }
    return image;
}

inline std::vector<PixelPoint> TracePlotAnchors(int w = 4000, int h = 3000)
{
    std::vector<PixelPoint> anchors;
    for (int i = 0; i < 4; ++i) {
        // x starts 100 pixels inside the margin and is spread evenly to 100 pixels from the far
        // margin; for w = 4000 this gives 500, 1500, 2500 and 3500.
        const int x = w / 10 + 100 + i * (w - 2 * (w / 10) - 200) / 3;
        anchors.push_back({x, TracePlotCurveY(x, w, h)});
    }
    return anchors;
}

inline TraceInput TracePlotInput(int w = 4000, int h = 3000)
{
    TraceInput input;
    // Version 0, window size 10 and Increasing X are the values the header promises.
    CaptureTraceInput(TracePlotImage(w, h), 0, kWhite, TracePlotAnchors(w, h), 10, TraceDirection::IncreasingX, input);
    return input;
}
