// The symbol scan without its dialogs on a large scatter plot: pixel read and distance map,
// template, weights, threshold, parallel match and merge, against one parallel pass that reads
// every 32-bit pixel and writes one 32-bit value.

#include "app/scanning/symbol_scan.h"
#include "bench/ratio_reporter.h"
#include "bench/reference_pass.h"


#include <random>
#include <vector>

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kWindow = 4;  // n = 9, the match stage alone
constexpr int kClickX = 1000;
constexpr int kClickY = 1000;

// White paper, axes, grid lines, a few hundred hollow circles and crosses of 9 x 9 pixels and
// text-like labels; seeded, so every run scans the same picture. A circle sits at the click.
const ImageBitmap& ScatterPlot()
{
    static const ImageBitmap image = [] {
        ImageBitmap im = ImageBitmap::Create(kWidth, kHeight, 24, false);
        for (int y = 0; y < kHeight; ++y) std::fill(im.Row(y), im.Row(y) + 3 * static_cast<size_t>(kWidth), 255);
        auto ink = [&](int x, int y, uint8_t grey) {
            if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return;
            uint8_t* p = im.Row(y) + 3 * static_cast<size_t>(x);
            p[0] = p[1] = p[2] = grey;
        };
        for (int y = 200; y < kHeight - 200; y += 250)
            for (int x = 300; x < kWidth - 200; ++x) ink(x, y, 200);
        for (int x = 300; x < kWidth - 200; x += 250)
            for (int y = 200; y < kHeight - 200; ++y) ink(x, y, 200);
        for (int t = 0; t < 3; ++t) {
            for (int x = 300; x < kWidth - 200; ++x) ink(x, kHeight - 200 + t, 0);
            for (int y = 200; y < kHeight - 200; ++y) ink(300 - t, y, 0);
        }
        // A hollow circle of radius 4 (9 x 9) and a cross of the same size.
        auto circle = [&](int cx, int cy) {
            for (int dy = -4; dy <= 4; ++dy)
                for (int dx = -4; dx <= 4; ++dx) {
                    const int r2 = dx * dx + dy * dy;
                    if (r2 >= 10 && r2 <= 18) ink(cx + dx, cy + dy, 0);
                }
        };
        auto cross = [&](int cx, int cy) {
            for (int d = -4; d <= 4; ++d) {
                ink(cx + d, cy, 0);
                ink(cx, cy + d, 0);
            }
        };
        std::mt19937 random(2024);
        circle(kClickX, kClickY);
        for (int i = 0; i < 300; ++i) {
            const int x = 320 + static_cast<int>(random() % (kWidth - 540));
            const int y = 220 + static_cast<int>(random() % (kHeight - 440));
            if (i % 2) circle(x, y); else cross(x, y);
        }
        for (int label = 0; label < 60; ++label) {
            const int lx = 20 + (label % 3) * 90, ly = 200 + label * 40;
            for (int y = 0; y < 14; ++y)
                for (int x = 0; x < 70; ++x)
                    if ((x / 3 + y / 2 + label) % 4 == 0) ink(lx + x, ly + y, 0);
        }
        return im;
    }();
    return image;
}

// The whole scan at the window size of the argument: 4 and 12 as users pick them, 30 for the
// largest template, 61 x 61, whose cost is pixels x template area.
void BM_SymbolScan(benchmark::State& state)
{
    const ImageBitmap& image = ScatterPlot();
    const int window = static_cast<int>(state.range(0));
    const int n = 2 * window + 1;
    size_t matchesFound = 0;
    for (auto _ : state) {
        const ForegroundCount fg = CountForeground(image, kClickX - window, kClickY - window, n, kWhite, 77);
        const uint32_t symbol = MostFrequentColor(fg);
        const int contrast = SymbolContrast(kWhite, symbol);
        DistanceMap map;
        if (!map.Build(image, symbol, contrast)) state.SkipWithError("no memory");
        const std::vector<int16_t> templ = CutTemplate(map, kClickX - window, kClickY - window, n);
        SymbolWeights weights;
        if (!ComputeWeights(templ, n, contrast, weights)) state.SkipWithError("no inside pixel");
        const SymbolThreshold threshold = ComputeThreshold(templ, weights.weights, contrast);
        std::vector<SymbolMatch> matches = MatchSymbols(map, templ, weights.weights, n, threshold.threshold);
        MergeMatches(matches, n);
        matchesFound = matches.size();
        benchmark::DoNotOptimize(matches.data());
    }
    state.counters["matches"] = static_cast<double>(matchesFound);
}

// The stages apart, to show where the time goes.
void BM_DistanceMap(benchmark::State& state)
{
    for (auto _ : state) {
        DistanceMap map;
        if (!map.Build(ScatterPlot(), 0, 765)) state.SkipWithError("no memory");
        benchmark::DoNotOptimize(map.Data());
    }
}

void BM_Match(benchmark::State& state)
{
    const int n = 2 * kWindow + 1;
    DistanceMap map;
    map.Build(ScatterPlot(), 0, 765);
    const std::vector<int16_t> templ = CutTemplate(map, kClickX - kWindow, kClickY - kWindow, n);
    SymbolWeights weights;
    ComputeWeights(templ, n, 765, weights);
    const SymbolThreshold threshold = ComputeThreshold(templ, weights.weights, 765);
    for (auto _ : state) {
        std::vector<SymbolMatch> matches = MatchSymbols(map, templ, weights.weights, n, threshold.threshold);
        benchmark::DoNotOptimize(matches.data());
    }
}

void BM_Pass32(benchmark::State& state)
{
    const std::vector<uint32_t> source = [] {
        std::vector<uint32_t> s(static_cast<size_t>(kWidth) * kHeight);
        GetDibBits(ScatterPlot(), 32, true, reinterpret_cast<uint8_t*>(s.data()), s.size() * 4);
        return s;
    }();
    std::vector<uint32_t> destination(source.size(), 1);
    for (auto _ : state) {
        ParallelPass32(source, destination, kWidth, kHeight);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_Pass32)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);
BENCHMARK(BM_SymbolScan)->Arg(4)->Arg(12)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);
BENCHMARK(BM_DistanceMap)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);
BENCHMARK(BM_Match)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);

KOPTRA_BENCH_MAIN({{"BM_SymbolScan/4", "BM_Pass32", 30.0},
                   {"BM_SymbolScan/12", "BM_Pass32", 30.0},
                   {"BM_SymbolScan/30", "", 0.25}})
