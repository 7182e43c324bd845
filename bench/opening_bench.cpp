// Opening a 12000 x 9000 plot PNG the way the document does (its load step, the analysis of a
// new image and the display preparation) against reading the same file with ReadPngImage.

#include "appcore/model/document_model.h"
#include "ui/framework/image_convert.h"
#include "bench/large_plot.h"
#include "bench/ratio_reporter.h"
#include "imagelayer/formats/png_codec.h"

namespace {

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

void BM_OpenPlotDocument(benchmark::State& state)
{
    const std::wstring path = Wide(LargePlotPng());
    for (auto _ : state) {
        DocumentModel model;
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        if (!LoadImageFile(path.c_str(), image, mask, error, nullptr, 1)) state.SkipWithError("load failed");
        model.SetImage(std::move(image));
        model.AnalyseImage(true);
        const QImage display = WrapBitmapRows(model.Image());
        benchmark::DoNotOptimize(display.constBits());
    }
}

void BM_ReadPlotPng(benchmark::State& state)
{
    const std::wstring path = Wide(LargePlotPng());
    for (auto _ : state) {
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        if (!ReadPngImage(path.c_str(), image, mask, error)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(image.Bits());
    }
}

}  // namespace

BENCHMARK(BM_OpenPlotDocument)->Unit(benchmark::kMillisecond)->Iterations(1)->Apply(Repeated);
BENCHMARK(BM_ReadPlotPng)->Unit(benchmark::kMillisecond)->Iterations(1)->Apply(Repeated);

KOPTRA_BENCH_MAIN({{"BM_OpenPlotDocument/iterations:1", "BM_ReadPlotPng/iterations:1", 1.2}})
