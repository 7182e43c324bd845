// The symbol scan without its dialogs on a large scatter plot: pixel read and distance map,
// template, weights, threshold, parallel match and merge, against one parallel pass that reads
// every 32-bit pixel and writes one 32-bit value. On a dense plot, the match with the merge of
// its matches and the points added, against the match alone.

#include "appcore/data/data_sets.h"
#include "appcore/scanning/symbol_scan.h"
#include "appcore/geometry/view_geometry.h"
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
        ParallelPass32(source.data(), destination.data(), kWidth, kHeight);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}

// About 60,000 hollow circles of 9 x 9 pixels, 14 pixels apart give or take one, on a white
// page; a circle sits at the click.
const ImageBitmap& DensePlot()
{
    static const ImageBitmap image = [] {
        ImageBitmap im = ImageBitmap::Create(kWidth, kHeight, 24, false);
        for (int y = 0; y < kHeight; ++y) std::fill(im.Row(y), im.Row(y) + 3 * static_cast<size_t>(kWidth), 255);
        std::mt19937 random(60000);
        auto jitter = [&] { return static_cast<int>(random() % 3) - 1; };
        for (int cy = 20; cy < kHeight - 20; cy += 14)
            for (int cx = 20; cx < kWidth - 20; cx += 14) {
                const bool click = cx == 20 && cy == 20;
                const int x0 = click ? cx : cx + jitter(), y0 = click ? cy : cy + jitter();
                for (int dy = -4; dy <= 4; ++dy)
                    for (int dx = -4; dx <= 4; ++dx) {
                        const int r2 = dx * dx + dy * dy;
                        if (r2 >= 8 && r2 <= 20) std::fill_n(im.Row(y0 + dy) + 3 * static_cast<size_t>(x0 + dx), 3, r2 >= 10 && r2 <= 18 ? 0 : 128);
                    }
            }
        return im;
    }();
    return image;
}

// The dense plot's distance map, template, weights and threshold, made once.
struct DenseScan {
    static constexpr int kN = 11, kClick = 20;
    DistanceMap map;
    std::vector<int16_t> templ;
    SymbolWeights weights;
    int threshold = 0;

    DenseScan()
    {
        map.Build(DensePlot(), 0, 765);
        templ = CutTemplate(map, kClick - kN / 2, kClick - kN / 2, kN);
        ComputeWeights(templ, kN, 765, weights);
        threshold = ComputeThreshold(templ, weights.weights, 765).threshold;
    }
    static const DenseScan& Get()
    {
        static const DenseScan scan;
        return scan;
    }
};

void BM_DenseMatch(benchmark::State& state)
{
    const DenseScan& scan = DenseScan::Get();
    size_t found = 0;
    for (auto _ : state) {
        std::vector<SymbolMatch> matches = MatchSymbols(scan.map, scan.templ, scan.weights.weights, DenseScan::kN, scan.threshold);
        found = matches.size();
        benchmark::DoNotOptimize(matches.data());
    }
    state.counters["matches"] = static_cast<double>(found);
}

// What the scan does from the match on: the match, the merge, and every merged match added to
// a set as a point with its graph value.
void BM_DenseScan(benchmark::State& state)
{
    const DenseScan& scan = DenseScan::Get();
    AxisTransformation axes;
    axes.A1 = axes.A4 = 0.01;
    size_t points = 0;
    for (auto _ : state) {
        std::vector<SymbolMatch> matches = MatchSymbols(scan.map, scan.templ, scan.weights.weights, DenseScan::kN, scan.threshold);
        MergeMatches(matches, DenseScan::kN);
        std::vector<DataPoint> batch;
        batch.reserve(matches.size());
        for (const SymbolMatch& m : matches) {
            double X = 0, Y = 0;
            PixelToGraph(axes, true, PixelPoint{m.x, m.y}, X, Y);
            batch.emplace_back(m.x, m.y, X, Y);
        }
        DataSets sets;
        sets.AddPoints(batch);
        points = sets.Current().points.size();
        benchmark::DoNotOptimize(sets.SelectionFlags().data());
    }
    state.counters["points"] = static_cast<double>(points);
}

}  // namespace

BENCHMARK(BM_DenseMatch)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);
BENCHMARK(BM_DenseScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);
BENCHMARK(BM_Pass32)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);
BENCHMARK(BM_SymbolScan)->Arg(4)->Arg(12)->Arg(30)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);
BENCHMARK(BM_DistanceMap)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);
BENCHMARK(BM_Match)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);

KOPTRA_BENCH_MAIN({{"BM_DenseScan", "BM_DenseMatch", 3.0},
                   {"BM_SymbolScan/4", "BM_Pass32", 30.0},
                   {"BM_SymbolScan/12", "BM_Pass32", 30.0},
                   {"BM_SymbolScan/30", "", 0.25}})
