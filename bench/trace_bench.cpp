// One restart of the curve tracer on a large synthetic plot (capture, cost map, smoothing,
// limit, nodes, bridges, search), and how long stopping it takes while it smooths, each against
// one parallel pass that reads every pixel and writes one word per pixel.

#include "appcore/tracing/trace_worker.h"
#include "bench/ratio_reporter.h"
#include "bench/reference_pass.h"
#include "bench/trace_plot.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

const ImageBitmap& Plot()
{
    static const ImageBitmap image = TracePlotImage();
    return image;
}

const TraceInput& PlotInput()
{
    static const TraceInput input = TracePlotInput();
    return input;
}

void BM_ReadWritePass(benchmark::State& state)
{
    const TracePixels& pixels = PlotInput().pixels;
    std::vector<uint32_t> out(pixels.size(), 1);
    const int w = PlotInput().width, h = PlotInput().height;
    for (auto _ : state) {
        ParallelPass32(pixels.data(), out.data(), w, h);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void BM_TraceRestart(benchmark::State& state)
{
    // As in a window after a new anchor: the image has not changed since the last trace, so its
    // 32-bit copy is traced again, and the cost buffers are filled anew.
    const std::vector<PixelPoint> anchors = TracePlotAnchors();
    std::atomic<bool> stop{false};
    TraceScratch scratch;
    TraceInput input;
    constexpr unsigned kVersion = 1;
    CaptureTraceInput(Plot(), kVersion, kWhite, anchors, 10, TraceDirection::IncreasingX, input);
    for (auto _ : state) {
        if (!CaptureTraceInput(Plot(), kVersion, kWhite, anchors, 10, TraceDirection::IncreasingX, input))
            state.SkipWithError("capture failed");
        const TraceResult result = TraceCurvePath(input, stop, {}, &scratch);
        if (result.code == TraceCode::NoConnection || result.code == TraceCode::Stopped)
            state.SkipWithError("the plot's curve was not traced");
        benchmark::DoNotOptimize(result.path.data());
    }
}

// A whole restart on a 2000 x 1500 plot at the window size of the argument: the minima stage
// must not grow with the window's area (the tracer takes any size; the program gives it 50 at
// most).
void BM_TraceWindow(benchmark::State& state)
{
    static const ImageBitmap image = TracePlotImage(2000, 1500);
    const std::vector<PixelPoint> anchors = TracePlotAnchors(2000, 1500);
    std::atomic<bool> stop{false};
    TraceScratch scratch;
    TraceInput input;
    unsigned version = 0;  // a new one each time: every restart reads the image
    for (auto _ : state) {
        if (!CaptureTraceInput(image, ++version, kWhite, anchors, static_cast<int>(state.range(0)), TraceDirection::IncreasingX, input))
            state.SkipWithError("capture failed");
        const TraceResult result = TraceCurvePath(input, stop, {}, &scratch);
        benchmark::DoNotOptimize(result.path.data());
    }
}

// Time from Stop() (the view's StopTrace) until the worker is joined, asked during the second
// smoothing pass.
void BM_StopDuringSmoothing(benchmark::State& state)
{
    std::mutex mutex;
    std::condition_variable smoothing;
    bool inSmoothing = false;
    auto trace = [&](const TraceInput& input, const std::atomic<bool>& stop, TraceScratch& scratch) {
        TraceHooks hooks;
        hooks.onStage = [&](TraceStage stage, int pass) {
            if (stage != TraceStage::Smoothing || pass != 1) return;
            std::lock_guard lock(mutex);
            inSmoothing = true;
            smoothing.notify_all();
        };
        return TraceCurvePath(input, stop, hooks, &scratch);
    };
    TraceWorker worker([](TraceReport) {}, trace);
    unsigned version = 0;
    for (auto _ : state) {
        {
            std::lock_guard lock(mutex);
            inSmoothing = false;
        }
        TraceInput input;
        input.pixels = worker.TakeSparePixels();
        CaptureTraceInput(Plot(), ++version, kWhite, TracePlotAnchors(), 10, TraceDirection::IncreasingX, input);
        worker.Start(std::move(input));
        {
            std::unique_lock lock(mutex);
            smoothing.wait(lock, [&] { return inSmoothing; });
        }
        const auto begin = std::chrono::steady_clock::now();
        worker.Stop();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
}

}  // namespace

BENCHMARK(BM_ReadWritePass)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);
BENCHMARK(BM_TraceRestart)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);
BENCHMARK(BM_TraceWindow)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);
BENCHMARK(BM_StopDuringSmoothing)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)->Apply(Repeated);

KOPTRA_BENCH_MAIN({{"BM_TraceRestart", "BM_ReadWritePass", 20.0},
                   {"BM_TraceWindow/1000", "BM_TraceWindow/10", 2.0},
                   {"BM_StopDuringSmoothing/iterations:10/manual_time", "BM_ReadWritePass", 1.0}})
