// Saving and opening a .kpd document against writing and reading its image as a bare PNG: the
// archive, data.xml and the work files should add little.

#include "appcore/files/zipped_document.h"
#include "bench/plot_image.h"
#include "bench/bench_folder.h"
#include "bench/ratio_reporter.h"
#include "imagelayer/formats/png_codec.h"
#include "base/utf8.h"
#include "tests/support/image_path_writers.h"
#include "tests/support/zipped_document_read.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

const ImageBitmap& Plot()
{
    // Built on first use and then shared by all four benchmarks, so none of them times the plot's
    // construction.
    static const ImageBitmap image = SyntheticPlot(8000, 6000);
    return image;
}

// Two calibrated windows of 1,000 points each.
const std::vector<std::unique_ptr<ViewSnapshot>>& Windows()
{
    // Built once. Each view is held by a unique_ptr, so the raw pointers that WindowPointers hands
    // out stay valid for the whole run.
    static const auto views = [] {
        std::vector<std::unique_ptr<ViewSnapshot>> list;
        for (int w = 0; w < 2; ++w) {
            auto view = std::make_unique<ViewSnapshot>();
            view->axisSet = 1;
            view->markers.axisCount = 3;
            // Each point's values are its pixel coordinates scaled by 0.001, with y flipped about
            // 6, matching these coefficients. The first point of window 0, pixel (800, 3000), has
            // values (0.8, 3.0).
            view->transform = {0.001, 0, 0, -0.001, 0, 6};
            view->sets.emplace_back(1);
            for (int i = 0; i < 1000; ++i) {
                // x runs from 800 to 6794 in steps of 6, and y stays between 1500 and 4500, so
                // every point lies inside the 8000 x 6000 plot. Adding w shifts the phase so the
                // two windows differ.
                const int px = 800 + i * 6;
                const int py = 3000 + static_cast<int>(std::sin(i * 0.01 + w) * 1500);
                view->sets.back().points.emplace_back(px, py, px * 0.001, 6 - py * 0.001);
            }
            view->currentSet = 0;
            // One flag per point, all zero.
            view->selected.assign(1000, 0);
            list.push_back(std::move(view));
        }
        return list;
    }();
    return views;
}

// Non-owning pointers into the static list, in the shape that WriteZippedDocument takes.
std::vector<const ViewSnapshot*> WindowPointers()
{
    std::vector<const ViewSnapshot*> pointers;
    for (const auto& v : Windows()) pointers.push_back(v.get());
    return pointers;
}

// Both sides write into the same folder.
const std::string& Folder() { return BenchFolder("docfile"); }

const std::wstring& DocumentPath()
{
    static const std::wstring path = Utf8ToWide(Folder() + "/plot.kpd");
    return path;
}

const std::wstring& PngPath()
{
    static const std::wstring path = Utf8ToWide(Folder() + "/plot.png");
    return path;
}

// The width and height match Plot().
DocInfo Info() { return {8000, 6000, kWhite, 0, 0, 7}; }

void BM_WritePlotPng(benchmark::State& state)
{
    for (auto _ : state) {
        ErrorText error;
        // Each round overwrites the same plot.png in the shared folder.
        if (!WritePngImage(PngPath().c_str(), Plot(), MaskBitmap(), error)) state.SkipWithError("PNG write failed");
    }
}
BENCHMARK(BM_WritePlotPng)->Unit(benchmark::kMillisecond)->Apply(Repeated);

void BM_WriteZippedDocument(benchmark::State& state)
{
    const auto views = WindowPointers();
    for (auto _ : state) {
        std::wstring error;
        // Each round overwrites the same plot.kpd.
        if (!WriteZippedDocument(DocumentPath(), Plot(), Info(), views, error)) state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_WriteZippedDocument)->Unit(benchmark::kMillisecond)->Apply(Repeated);

void BM_ReadPlotPng(benchmark::State& state)
{
    ErrorText error;
    // Written before the timed loop, so the read has a file even when BM_WritePlotPng is filtered
    // out or runs later.
    WritePngImage(PngPath().c_str(), Plot(), MaskBitmap(), error);
    for (auto _ : state) {
        ImageBitmap image;
        MaskBitmap mask;
        if (!ReadPngImage(PngPath().c_str(), image, mask, error)) state.SkipWithError("PNG read failed");
    }
}
BENCHMARK(BM_ReadPlotPng)->Unit(benchmark::kMillisecond)->Apply(Repeated);

void BM_ReadZippedDocument(benchmark::State& state)
{
    std::wstring error;
    // Saved once before timing for the same reason, so only the opening is measured.
    WriteZippedDocument(DocumentPath(), Plot(), Info(), WindowPointers(), error);
    for (auto _ : state) {
        DocumentContent content;
        if (!ReadZippedDocument(DocumentPath(), 0, content, error)) state.SkipWithError("open failed");
    }
}
BENCHMARK(BM_ReadZippedDocument)->Unit(benchmark::kMillisecond)->Apply(Repeated);

}  // namespace

// Saving and opening the document may each cost at most 1.1 times writing and reading the bare
// PNG.
KOPTRA_BENCH_MAIN({{"BM_WriteZippedDocument", "BM_WritePlotPng", 1.1}, {"BM_ReadZippedDocument", "BM_ReadPlotPng", 1.1}})
