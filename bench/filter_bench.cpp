// The seven image filters on a large plot-like image, each from the 32-bit source buffer to the
// finished result bitmap, against one parallel pass that reads every 32-bit pixel and writes one
// 32-bit value. One whole preview step (filter, reduction, display) is reported too.

#include "appcore/model/filter_session.h"
#include "appcore/filters/image_filter.h"
#include "bench/ratio_reporter.h"
#include "bench/reference_pass.h"
#include "base/parallel_ranges.h"

// After TBB: Qt's "emit" keyword would break TBB's headers.
#ifdef KOPTRA_BENCH_DISPLAY
#include "ui/framework/bitmap_display.h"
#endif

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 8000;
constexpr int kHeight = 6000;
const Colorref kPaper = MakeColorref(250, 250, 245);

// Paper with a grid, a few curves, text-like blocks and seeded scanner noise, bottom-up rows.
const std::vector<uint32_t>& PlotPixels()
{
    static const std::vector<uint32_t> pixels = [] {
        std::vector<uint32_t> p(static_cast<size_t>(kWidth) * kHeight);
        ParallelFor(kHeight, [&](size_t row) {
            const int y = static_cast<int>(row);
            std::mt19937 random(static_cast<unsigned>(y) * 2654435761u + 12345u);
            uint32_t* line = p.data() + static_cast<size_t>(y) * kWidth;
            for (int x = 0; x < kWidth; ++x) {
                uint32_t c = 0xFAFAF5;
                if (x % 400 == 0 || y % 300 == 0) c = 0xC8C8C8;
                const int curve = kHeight / 2 + static_cast<int>(1500.0 * std::sin(x / 700.0));
                if (std::abs(y - curve) < 3) c = 0x2040C0;
                if (std::abs(y - (x * 3) / 4) < 2) c = 0xC02020;
                if ((x / 40) % 7 == 0 && (y / 60) % 11 == 0 && (x ^ y) & 4) c = 0x101010;
                const uint32_t r = random();
                if ((r & 63) == 0) c = r >> 8 & 0xFFFFFF;  // speckles of any colour
                else if ((r & 3) == 0) c ^= (r >> 10) & 0x070707;  // faint grain
                line[x] = c;
            }
        });
        return p;
    }();
    return pixels;
}

void BM_Pass32(benchmark::State& state)
{
    const std::vector<uint32_t>& source = PlotPixels();
    std::vector<uint32_t> destination(source.size(), 1);
    for (auto _ : state) {
        ParallelPass32(source.data(), destination.data(), kWidth, kHeight);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}

// The same pass into fresh pixel memory, as every filter result is: on a machine whose first
// touch of fresh pages is slow, this shows how much of a filter's time the new bitmap costs.
void BM_Pass32Fresh(benchmark::State& state)
{
    const std::vector<uint32_t>& source = PlotPixels();
    for (auto _ : state) {
        ImageBitmap destination = ImageBitmap::Create(kWidth, kHeight, 32, false);
        ParallelRanges(kHeight, 1, [&](size_t first, size_t end) {
            for (size_t y = first; y != end; ++y) {
                const uint32_t* s = source.data() + y * kWidth;
                auto* d = reinterpret_cast<uint32_t*>(destination.Bits() + y * destination.Stride());
                for (int x = 0; x < kWidth; ++x) d[x] = s[x] ^ 0xFFFFFF;
            }
        });
        benchmark::DoNotOptimize(destination.Bits());
        state.PauseTiming();
        destination.Reset();
        state.ResumeTiming();
    }
}

void BM_Filter(benchmark::State& state, int kind, int p1, int p2)
{
    const std::vector<uint32_t>& source = PlotPixels();
    for (auto _ : state) {
        FilterResult result = RunImageFilter(source.data(), kWidth, kHeight, kPaper, kind, p1, p2);
        if (result.status != FilterStatus::Done) state.SkipWithError("filter failed");
        benchmark::DoNotOptimize(result.image.Bits());
        state.PauseTiming();
        result.image.Reset();
        state.ResumeTiming();
    }
}

// What one slider move costs, along the program's own path: the filter session's preview from
// the saved image (whose 32-bit read the first preview made), the reduction of the result and,
// in the GUI build, the window's display of it (a 1-bit result is shown as it is).
void BM_PreviewStep(benchmark::State& state)
{
    const std::vector<uint32_t>& pixels = PlotPixels();
    ImageBitmap plot = ImageBitmap::Create(kWidth, kHeight, 24, false);
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* d = plot.Bits() + static_cast<size_t>(y) * plot.Stride();
        const uint32_t* s = pixels.data() + static_cast<size_t>(y) * kWidth;
        for (int x = 0; x < kWidth; ++x, d += 3) { d[0] = s[x] & 0xFF; d[1] = s[x] >> 8 & 0xFF; d[2] = s[x] >> 16 & 0xFF; }
    }
    DocumentModel doc;
    doc.SetImage(std::move(plot));
    doc.bgColor = kPaper;
    FilterSession session(doc, kBlackAndWhite);
    if (!session.Begin(L"black and white filter") || session.Preview(69, 0) != DocumentModel::FilterOutcome::Applied)
        state.SkipWithError("no preview");
    int threshold = 70;
#ifdef KOPTRA_BENCH_DISPLAY
    BitmapDisplay display;
#endif
    for (auto _ : state) {
        if (session.Preview(threshold, 0) != DocumentModel::FilterOutcome::Applied) state.SkipWithError("no preview");
        threshold = threshold == 70 ? 71 : 70;
#ifdef KOPTRA_BENCH_DISPLAY
        display.Show(doc.Image());
        benchmark::DoNotOptimize(display.WrapsRows());
#endif
        benchmark::DoNotOptimize(doc.Image().Bits());
    }
    session.Cancel();
}

}  // namespace

#define FILTER_BENCH(name, kind, p1, p2) \
    BENCHMARK_CAPTURE(BM_Filter, name, kind, p1, p2)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated)

BENCHMARK(BM_Pass32)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);
BENCHMARK(BM_Pass32Fresh)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);
FILTER_BENCH(Edge, kEdgeFilter, 0, 0);
FILTER_BENCH(RemoveNoise, kRemoveNoise, 230, 0);
FILTER_BENCH(BlackAndWhite, kBlackAndWhite, 70, 0);
FILTER_BENCH(GrayScale, kGrayScale, 0, 0);
FILTER_BENCH(Invert, kInvertColors, 0, 0);
FILTER_BENCH(Flatten, kFlatten, 4, 0);
FILTER_BENCH(ContrastBrightness, kContrastBrightness, 70, 40);
BENCHMARK(BM_PreviewStep)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);

// A filter's result is new memory, so its floor is the pass into fresh memory.
KOPTRA_BENCH_MAIN({{"BM_Filter/BlackAndWhite", "BM_Pass32Fresh", 3.0},
                   {"BM_Filter/GrayScale", "BM_Pass32Fresh", 3.0},
                   {"BM_Filter/Invert", "BM_Pass32Fresh", 3.0},
                   {"BM_Filter/Flatten", "BM_Pass32Fresh", 3.0},
                   {"BM_Filter/ContrastBrightness", "BM_Pass32Fresh", 3.0},
                   {"BM_Filter/Edge", "BM_Pass32Fresh", 6.0},
                   {"BM_Filter/RemoveNoise", "BM_Pass32Fresh", 6.0},
                   {"BM_Pass32Fresh", "BM_Pass32"},
                   {"BM_PreviewStep", "BM_Pass32Fresh", 8.0}})
