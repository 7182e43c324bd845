// Costs of the document's image analyses on synthetic plot images.

#include "appcore/image/image_statistics.h"
#include "appcore/image/snap_to_line.h"
#include "bench/bench_folder.h"
#include "bench/plot_image.h"
#include "bench/ratio_reporter.h"
#include "imagelayer/formats/png_codec.h"
#include "tests/support/image_path_writers.h"

#include <cstdio>
#include <filesystem>

#include <cmath>
#include <map>

namespace {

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
        const std::filesystem::path file = BenchFolder("document") + "/plot.png";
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
