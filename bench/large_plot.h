#pragma once
// A seeded 12000 x 9000 plot (a 2-minute scan at 600 dpi) saved once as PNG, for the opening
// benchmark and the opening memory program: white paper, a grey grid, black axes, five coloured
// curves with shaded edges and specks of dirt in every colour.

#include "bench/bench_folder.h"
#include "imagelayer/bitmap.h"
#include "imagelayer/image_file.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>


constexpr int kLargePlotWidth = 12000;
constexpr int kLargePlotHeight = 9000;

inline ImageBitmap MakeLargePlot()
{
    const int w = kLargePlotWidth, h = kLargePlotHeight;
    ImageBitmap b = ImageBitmap::Create(w, h, 24, false);
    if (!b) return b;
    auto put = [&](int x, int y, uint32_t rgb) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = b.Row(y) + 3 * static_cast<size_t>(x);
        p[0] = static_cast<uint8_t>(rgb);
        p[1] = static_cast<uint8_t>(rgb >> 8);
        p[2] = static_cast<uint8_t>(rgb >> 16);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) put(x, y, x % 600 == 0 || y % 600 == 0 ? 0xC8C8C8 : 0xFFFFFF);
    for (int t = 0; t < 8; ++t) {
        for (int x = 0; x < w; ++x) put(x, h - 450 - t, 0);
        for (int y = 0; y < h; ++y) put(450 + t, y, 0);
    }
    const uint32_t colours[] = {0xE03030, 0x3050E0, 0x30A040, 0xA030C0, 0xE09020};
    for (int c = 0; c < 5; ++c)
        for (int x = 0; x < w; ++x) {
            const int y = static_cast<int>(h / 2 + (h / 3) * std::sin(x / (900.0 + 200 * c) + c));
            for (int d = -6; d <= 6; ++d) {
                const int shade = std::abs(d) * 20;
                const uint32_t rgb = colours[c];
                auto mix = [&](int v) { return static_cast<uint32_t>(v + (255 - v) * shade / 255); };
                put(x, y + d, mix(rgb >> 16 & 0xFF) << 16 | mix(rgb >> 8 & 0xFF) << 8 | mix(rgb & 0xFF));
            }
        }
    std::mt19937 random(21);
    // Specks of every colour: far more than 256, so the image stays at 24 bits when opened.
    for (int i = 0; i < 400000; ++i)
        put(static_cast<int>(random() % w), static_cast<int>(random() % h), static_cast<uint32_t>(random()) & 0xFFFFFF);
    return b;
}

// A picture saved as PNG once per process in the benchmark's own folder, removed at exit.
inline std::string SavedPlotPng(const std::string& name, ImageBitmap (*make)())
{
    const std::string path = BenchFolder("plots") + "/" + name;
    ImageBitmap plot = make();
    ErrorText error;
    SaveImageFile(std::wstring(path.begin(), path.end()).c_str(), plot, error);
    return path;
}

inline const std::string& LargePlotPng()
{
    static const std::string path = SavedPlotPng("large-plot.png", MakeLargePlot);
    return path;
}

// The same plot in four colours (white paper, a grey grid, black axes, a red curve) as a 4-bit
// palette PNG: what a clean scan reduced to its colours looks like. It opens as a 4-bit bitmap,
// a depth whose rows the window cannot show as they are.
inline ImageBitmap MakeFourColourPlot()
{
    const int w = kLargePlotWidth, h = kLargePlotHeight;
    const std::vector<RgbQuad> colours = {MakeRgbQuad(255, 255, 255), MakeRgbQuad(200, 200, 200), MakeRgbQuad(0, 0, 0),
                                          MakeRgbQuad(224, 48, 48)};
    ImageBitmap b = ImageBitmap::Create(w, h, 4, true, colours);
    if (!b) return b;
    auto put = [&](int x, int y, int index) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t& pair = b.Row(y)[x / 2];
        pair = static_cast<uint8_t>(x % 2 ? (pair & 0xF0) | index : (pair & 0x0F) | index << 4);
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) put(x, y, x % 600 == 0 || y % 600 == 0 ? 1 : 0);
    for (int t = 0; t < 8; ++t) {
        for (int x = 0; x < w; ++x) put(x, h - 450 - t, 2);
        for (int y = 0; y < h; ++y) put(450 + t, y, 2);
    }
    for (int x = 0; x < w; ++x)
        for (int d = -3; d <= 3; ++d) put(x, static_cast<int>(h / 2 + (h / 3) * std::sin(x / 900.0)) + d, 3);
    return b;
}

inline const std::string& FourColourPlotPng()
{
    static const std::string path = SavedPlotPng("four-colour-plot.png", MakeFourColourPlot);
    return path;
}
