// The seven image filters at 12000 x 12000, along the document's own roads, against one parallel
// pass that reads every pixel of a 32-bit picture of the same size and writes one 32-bit value:
// each filter from a noisy true-colour plot (a preview's road: filter and reduction), each
// one-step filter on a four-colour plot kept at 4 bits (the command's road: the undo record, the
// filter and the reduction), and one whole preview step with the window's display. Then the peak
// of each one-step filter against the bitmap: the old bitmap, the new one and the bands, at most
// 2.2 times it (3.2 for the edge filter, whose result is 8 bits). KOPTRA_FILTER_PEAK_SIDE=23000 measures the peak and time at the bitmap cap.

#include "appcore/model/filter_session.h"
#include "appcore/filters/image_filter.h"
#include "bench/ratio_reporter.h"
#include "bench/reference_pass.h"
#include "bench/resident_memory.h"
#include "base/parallel_ranges.h"

// After TBB: Qt's "emit" keyword would break TBB's headers.
#ifdef KOPTRA_BENCH_DISPLAY
#include "ui/framework/bitmap_display.h"
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 12000;
const Colorref kPaper = MakeColorref(250, 250, 245);

// Paper with a grid, a few curves, text-like blocks and seeded scanner noise: far more than 256
// colours, so every result that keeps the colours stays true-colour.
ImageBitmap NoisyPlot(int side)
{
    ImageBitmap plot = ImageBitmap::Create(side, side, 24, false);
    ParallelFor(static_cast<size_t>(side), [&](size_t row) {
        const int y = static_cast<int>(row);
        std::mt19937 random(static_cast<unsigned>(y) * 2654435761u + 12345u);
        uint8_t* line = plot.Row(y);
        for (int x = 0; x < side; ++x) {
            uint32_t c = 0xFAFAF5;
            if (x % 400 == 0 || y % 300 == 0) c = 0xC8C8C8;
            const int curve = side / 2 + static_cast<int>(side / 4 * std::sin(x / 700.0));
            if (std::abs(y - curve) < 3) c = 0x2040C0;
            if (std::abs(y - (x * 3) / 4) < 2) c = 0xC02020;
            if ((x / 40) % 7 == 0 && (y / 60) % 11 == 0 && (x ^ y) & 4) c = 0x101010;
            const uint32_t r = random();
            if ((r & 63) == 0) c = r >> 8 & 0xFFFFFF;  // speckles of any colour
            else if ((r & 3) == 0) c ^= (r >> 10) & 0x070707;  // faint grain
            line[3 * x] = static_cast<uint8_t>(c);
            line[3 * x + 1] = static_cast<uint8_t>(c >> 8);
            line[3 * x + 2] = static_cast<uint8_t>(c >> 16);
        }
    });
    return plot;
}

// White paper, a grey grid, black axes and one blue curve, at 4 bits: the four-colour plot a
// scan at the cap opens as.
ImageBitmap FourColourPlot(int side)
{
    ImageBitmap plot = ImageBitmap::Create(side, side, 4, false,
                                           {MakeRgbQuad(255, 255, 255), MakeRgbQuad(200, 200, 200),
                                            MakeRgbQuad(0, 0, 0), MakeRgbQuad(32, 64, 192)});
    ParallelFor(static_cast<size_t>(side), [&](size_t row) {
        const int y = static_cast<int>(row);
        uint8_t* line = plot.Row(y);
        const int curve = side / 2 + static_cast<int>(side / 4 * std::sin(y / 700.0));
        for (int x = 0; x < side; ++x) {
            int index = x % 600 == 0 || y % 600 == 0 ? 1 : 0;
            if (std::abs(x - 450) < 4 || std::abs(y - (side - 450)) < 4) index = 2;
            if (std::abs(x - curve) < 3) index = 3;
            line[x / 2] |= static_cast<uint8_t>(index << (x % 2 ? 0 : 4));
        }
    });
    return plot;
}

const ImageBitmap& Noisy()
{
    static const ImageBitmap plot = NoisyPlot(kSide);
    return plot;
}

const ImageBitmap& FourColour()
{
    static const ImageBitmap plot = FourColourPlot(kSide);
    return plot;
}

// A one-step filter as the window's command runs it: the undo record, the filter, the reduction.
DocumentModel::FilterOutcome OneStep(DocumentModel& doc, int kind)
{
    return doc.FilterWithUndo(L"filter", kind, false);
}

struct Kind {
    const char* name;
    int kind, p1, p2;
};
const Kind kKinds[] = {
    {"Edge", kEdgeFilter, 0, 0},       {"RemoveNoise", kRemoveNoise, 230, 0}, {"BlackAndWhite", kBlackAndWhite, 70, 0},
    {"GrayScale", kGrayScale, 0, 0},   {"Invert", kInvertColors, 0, 0},       {"Flatten", kFlatten, 4, 0},
    {"ContrastBrightness", kContrastBrightness, 70, 40},
};
// The one-step filters with their peak goals against the four-colour bitmap: the old bitmap, the
// new one and the bands. The edge filter's result is 8 bits, twice the 4-bit bitmap.
struct OneStepKind {
    const char* name;
    int kind;
    double peakGoal;
};
const OneStepKind kOneStepKinds[] = {{"Edge", kEdgeFilter, 3.2}, {"GrayScale", kGrayScale, 2.2}, {"Invert", kInvertColors, 2.2}};

// A source and a destination of 32-bit pixels of the same size, every page touched.
void BM_Pass32(benchmark::State& state)
{
    std::vector<uint32_t> source(static_cast<size_t>(kSide) * kSide, 0xFAFAF5);
    std::vector<uint32_t> destination(source.size(), 1);
    for (auto _ : state) {
        ParallelPass32(source.data(), destination.data(), kSide, kSide);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}

// A filter from the saved image into the document, as a preview makes it.
void BM_Filter(benchmark::State& state, Kind k)
{
    DocumentModel doc;
    doc.bgColor = kPaper;
    for (auto _ : state) {
        if (doc.ApplyFilter(k.kind, k.p1, k.p2, false, &Noisy()) != DocumentModel::FilterOutcome::Applied)
            state.SkipWithError("filter failed");
        benchmark::DoNotOptimize(doc.Image().Bits());
        state.PauseTiming();
        doc.SetImage(ImageBitmap());
        state.ResumeTiming();
    }
}

void BM_OneStep(benchmark::State& state, Kind k)
{
    for (auto _ : state) {
        state.PauseTiming();
        DocumentModel doc;
        doc.SetImage(FourColour().Clone());
        state.ResumeTiming();
        if (OneStep(doc, k.kind) != DocumentModel::FilterOutcome::Applied) state.SkipWithError("filter failed");
        benchmark::DoNotOptimize(doc.Image().Bits());
        state.PauseTiming();
        doc = DocumentModel();
        state.ResumeTiming();
    }
}

// What one slider move costs, along the program's own path: the filter session's preview from
// the saved image, the reduction of the result and, in the GUI build, the window's display of it
// (a 1-bit result is shown as it is).
void BM_PreviewStep(benchmark::State& state)
{
    DocumentModel doc;
    doc.SetImage(Noisy().Clone());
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

double Seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The one-step filters on a four-colour plot of side x side: the resident peak while each runs
// (the picture counted in) against its bitmap, and with `repetitions`, the shortest time against
// the shortest 32-bit pass over a picture of the same size.
void MeasureOneSteps(int side, int repetitions)
{
    const double bitmapBytes = (side + 7) / 8 * 4.0 * side;
    double passTime = 0;
    if (repetitions > 0) {
        std::vector<uint32_t> source(static_cast<size_t>(side) * side, 0xFAFAF5);
        std::vector<uint32_t> destination(source.size(), 1);
        for (int i = 0; i < repetitions; ++i) {
            const auto start = std::chrono::steady_clock::now();
            ParallelPass32(source.data(), destination.data(), side, side);
            passTime = i == 0 ? Seconds(start) : std::min(passTime, Seconds(start));
        }
    }
    for (const OneStepKind& k : kOneStepKinds) {
        double peakRatio = 0, time = 0;
        bool peakKnown = true;
        for (int i = 0; i < std::max(1, repetitions); ++i) {
            DocumentModel doc;
            doc.SetImage(FourColourPlot(side));
            const double before = StatusBytes("VmRSS");
            peakKnown = ResetPeak() && peakKnown;
            const auto start = std::chrono::steady_clock::now();
            if (OneStep(doc, k.kind) != DocumentModel::FilterOutcome::Applied) {
                std::printf("%s at %d x %d failed\n", k.name, side, side);
                return;
            }
            const double seconds = Seconds(start);
            const double peak = StatusBytes("VmHWM");
            time = i == 0 ? seconds : std::min(time, seconds);
            peakRatio = std::max(peakRatio, (peak - before + bitmapBytes) / bitmapBytes);
        }
        const std::string what = std::string("peak of one-step ") + k.name + " at " + std::to_string(side);
        if (peakKnown)
            std::printf("%s\n", FormatRatioLine({what, "4-bit bitmap bytes", k.peakGoal}, peakRatio, 1.0).c_str());
        else
            std::printf("ratio %s / 4-bit bitmap bytes: not measured (the peak cannot be reset)\n", what.c_str());
        if (repetitions > 0) {
            const std::string timed = std::string("one-step ") + k.name + " at " + std::to_string(side);
            std::printf("%s  (%.3f s)\n", FormatRatioLine({timed, "32-bit pass", 3.0}, time, passTime).c_str(), time);
        }
    }
}

}  // namespace

BENCHMARK(BM_Pass32)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);
#define FILTER_BENCH(name, kind, p1, p2) \
    BENCHMARK_CAPTURE(BM_Filter, name, Kind{#name, kind, p1, p2})->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated)
FILTER_BENCH(Edge, kEdgeFilter, 0, 0);
FILTER_BENCH(RemoveNoise, kRemoveNoise, 230, 0);
FILTER_BENCH(BlackAndWhite, kBlackAndWhite, 70, 0);
FILTER_BENCH(GrayScale, kGrayScale, 0, 0);
FILTER_BENCH(Invert, kInvertColors, 0, 0);
FILTER_BENCH(Flatten, kFlatten, 4, 0);
FILTER_BENCH(ContrastBrightness, kContrastBrightness, 70, 40);
#define ONE_STEP_BENCH(name, kind) \
    BENCHMARK_CAPTURE(BM_OneStep, name, Kind{#name, kind, 0, 0})->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated)
ONE_STEP_BENCH(Edge, kEdgeFilter);
ONE_STEP_BENCH(GrayScale, kGrayScale);
ONE_STEP_BENCH(Invert, kInvertColors);
BENCHMARK(BM_PreviewStep)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);

int main(int argc, char** argv)
{
    if (const char* side = std::getenv("KOPTRA_FILTER_PEAK_SIDE")) {
        const char* repetitions = std::getenv("KOPTRA_FILTER_PEAK_REPETITIONS");
        MeasureOneSteps(std::atoi(side), repetitions ? std::atoi(repetitions) : 1);
        return 0;
    }
    const int result = RunBenchmarksWithRatios(
        argc, argv,
        {{"BM_Filter/BlackAndWhite", "BM_Pass32", 3.0},  {"BM_Filter/GrayScale", "BM_Pass32", 3.0},
         {"BM_Filter/Invert", "BM_Pass32", 3.0},         {"BM_Filter/Flatten", "BM_Pass32", 3.0},
         {"BM_Filter/ContrastBrightness", "BM_Pass32", 3.0}, {"BM_Filter/Edge", "BM_Pass32", 6.0},
         {"BM_Filter/RemoveNoise", "BM_Pass32", 6.0},    {"BM_OneStep/GrayScale", "BM_Pass32", 3.0},
         {"BM_OneStep/Invert", "BM_Pass32", 3.0},        {"BM_OneStep/Edge", "BM_Pass32", 6.0},
         {"BM_PreviewStep", "BM_Pass32", 8.0}});
    MeasureOneSteps(kSide, 0);
    return result;
}
