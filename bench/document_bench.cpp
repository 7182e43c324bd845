// Costs of the document's image analyses on synthetic plot images.

#include "app/document/image_statistics.h"
#include "app/document/snap_to_line.h"
#include "bench/ratio_reporter.h"
#include "imagelayer/formats/png_codec.h"

#include <cstdio>
#include <filesystem>

#include <cmath>
#include <map>

namespace {

// White paper with a frame, a grid, two curves and a few "labels": a few percent ink.
ImageBitmap SyntheticPlot(int w, int h)
{
    ImageBitmap image = ImageBitmap::Create(w, h, 24, false);
    for (int y = 0; y < h; ++y) std::fill(image.Row(y), image.Row(y) + 3 * static_cast<size_t>(w), 255);
    auto ink = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = image.Row(y) + 3 * static_cast<size_t>(x);
        p[0] = b; p[1] = g; p[2] = r;
    };
    const int margin = w / 10;
    for (int t = 0; t < 3; ++t)
        for (int x = margin; x < w - margin; ++x) { ink(x, h - margin + t, 0, 0, 0); ink(x, margin + t, 0, 0, 0); }
    for (int t = 0; t < 3; ++t)
        for (int y = margin; y < h - margin; ++y) { ink(margin + t, y, 0, 0, 0); ink(w - margin + t, y, 0, 0, 0); }
    for (int g = 1; g < 10; ++g) {
        for (int x = margin; x < w - margin; ++x) ink(x, margin + g * (h - 2 * margin) / 10, 200, 200, 200);
        for (int y = margin; y < h - margin; ++y) ink(margin + g * (w - 2 * margin) / 10, y, 200, 200, 200);
    }
    for (int x = margin; x < w - margin; ++x) {
        const double f = static_cast<double>(x - margin) / (w - 2 * margin);
        const int y1 = h / 2 + static_cast<int>(std::sin(f * 12) * h / 4);
        const int y2 = h - margin - static_cast<int>(f * f * (h - 2 * margin));
        for (int t = -3; t <= 3; ++t) { ink(x, y1 + t, 200, 0, 0); ink(x, y2 + t, 0, 0, 200); }
    }
    for (int label = 0; label < 40; ++label)
        for (int y = 0; y < h / 150; ++y)
            for (int x = 0; x < w / 40; x += 2) ink(margin / 4 + x, margin + label * (h - 2 * margin) / 40 + y, 0, 0, 0);
    return image;
}

const ImageBitmap& Plot(int megapixels)
{
    static std::map<int, ImageBitmap> cache;
    auto it = cache.find(megapixels);
    if (it == cache.end())
        it = cache.emplace(megapixels, megapixels == 48 ? SyntheticPlot(8000, 6000) : SyntheticPlot(1155, 866)).first;
    return it->second;
}

// The plot image saved once as PNG, so the analyses can be weighed against reading it.
const std::wstring& PlotPng()
{
    static const std::wstring path = [] {
        const auto file = std::filesystem::temp_directory_path() / "koptra_bench_plot.png";
        ErrorText error;
        WritePngImage(file.wstring().c_str(), Plot(48), MaskBitmap(), error);
        return file.wstring();
    }();
    return path;
}

void BM_ReadPlotPng(benchmark::State& state)
{
    for (auto _ : state) {
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        benchmark::DoNotOptimize(ReadPngImage(PlotPng().c_str(), image, mask, error));
    }
}
BENCHMARK(BM_ReadPlotPng)->Unit(benchmark::kMillisecond)->Apply(Repeated);

// What a newly opened image costs on top of reading it.
void BM_AnalyseOpenedImage(benchmark::State& state)
{
    const ImageBitmap& image = Plot(48);
    for (auto _ : state) {
        const Colorref background = DetectBackgroundColor(image);
        benchmark::DoNotOptimize(ComputeAutoWindowSize(ComputeImageStatistics(image, background), 10));
    }
}
BENCHMARK(BM_AnalyseOpenedImage)->Unit(benchmark::kMillisecond)->Apply(Repeated);

// A click just above the red curve near the middle of the plot.
void BM_SnapToLine(benchmark::State& state)
{
    const ImageBitmap& image = Plot(static_cast<int>(state.range(0)));
    const int w = static_cast<int>(state.range(1));
    const int x = image.Width() / 2;
    const int y = image.Height() / 2 + static_cast<int>(std::sin(0.5 * 12) * image.Height() / 4) - 6;
    for (auto _ : state) {
        PixelPoint p{x, y};
        benchmark::DoNotOptimize(SnapToLine(image, kWhite, 77, p, w));
    }
}
BENCHMARK(BM_SnapToLine)->Args({1, 10})->Args({48, 10})->Args({1, 50})->Args({48, 50})->Unit(benchmark::kMicrosecond)->Apply(Repeated);

}  // namespace

KOPTRA_BENCH_MAIN({{"BM_AnalyseOpenedImage", "BM_ReadPlotPng"},
                   {"BM_SnapToLine/48/10", "BM_SnapToLine/1/10"}, {"BM_SnapToLine/48/50", "BM_SnapToLine/1/50"}})
