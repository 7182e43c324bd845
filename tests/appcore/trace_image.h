/*
 * Builds test images as flat row-major pixel arrays filled with a paper colour. Strokes are drawn
 * one pixel or one whole row at a time. Input packs the pixels, anchors, window size and direction
 * into a TraceInput for the tracer.
 */
#pragma once
// Small images for the curve tracer tests: white paper with black strokes.

#include "appcore/tracing/curve_tracer.h"

#include <cstdint>
#include <vector>

struct TraceImage {
    int width;
    int height;
    std::vector<uint32_t> pixels;

    TraceImage(int w, int h, uint32_t paper = 0xFFFFFF)
        : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), paper)
    {
    }
    void Set(int x, int y, uint32_t color = 0) { pixels[static_cast<size_t>(y) * width + x] = color; }
    void Row(int y, int x0 = 0, int x1 = -1, uint32_t color = 0)
    {
        // An x1 below zero means up to the last column, and both ends are inclusive, so Row(1) on
        // a 15-wide image sets x 0 to 14.
        for (int x = x0; x <= (x1 < 0 ? width - 1 : x1); ++x) Set(x, y, color);
    }
    void Rows(int y0, int y1, uint32_t color = 0)
    {
        for (int y = y0; y <= y1; ++y) Row(y, 0, -1, color);
    }
    TraceInput Input(std::vector<PixelPoint> anchors, int window,
                     TraceDirection direction = TraceDirection::IncreasingX) const
    {
        TraceInput in;
        in.pixels = TracePixels(pixels);
        in.width = width;
        in.height = height;
        in.background = kWhite;
        in.anchors = std::move(anchors);
        in.windowSize = window;
        in.direction = direction;
        return in;
    }
};
