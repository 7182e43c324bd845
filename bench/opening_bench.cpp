// Opening a 12-megapixel PNG as the window's document does it (the read through the codec
// table, then the document taking and analysing the image), against ReadPngImage of the same
// file. The window's display step is not part of it. Two pictures: a plot of five colours saved
// as 24-bit colour (reduced to 4 bits when read) and a photo-like picture that stays at 24 bits.
// DecodePngImage, the read without its depth reduction, is there to show what the reduction costs.

#include "appcore/model/document_model.h"
#include "base/utf8.h"
#include "bench/photo_image.h"
#include "bench/plot_image.h"
#include "bench/ratio_reporter.h"
#include "imagelayer/formats/png_codec.h"
#include "imagelayer/image_file.h"
#include "tests/support/image_path_writers.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

enum Picture { kFewColours, kPhoto };

// The picture's PNG, written once per process.
const std::wstring& PicturePng(int picture)
{
    static ScratchFile files[] = {ScratchFile("open-plot.png"), ScratchFile("open-photo.png")};
    static std::wstring paths[2];
    std::wstring& path = paths[picture];
    if (path.empty()) {
        const ImageBitmap image = picture == kFewColours ? SyntheticPlot(kWidth, kHeight) : MakePhotoBitmap(kWidth, kHeight);
        path = Utf8ToWide(files[picture].path);
        ErrorText error;
        WritePngImage(path.c_str(), image, MaskBitmap(), error);  // 24-bit colour either way
    }
    return path;
}

void BM_OpenDocument(benchmark::State& state)
{
    const std::wstring& path = PicturePng(static_cast<int>(state.range(0)));
    Measure(state, [&] {
        ImageBitmap image;
        MaskBitmap mask;
        ErrorText error;
        if (!LoadImageFile(path.c_str(), image, mask, error, nullptr, 1)) state.SkipWithError("load failed");
        DocumentModel model;
        model.TakeLoadedImage(std::move(image), path, true);
        benchmark::DoNotOptimize(model.autoWinSize);
    });
}

template <int (*Read)(const wchar_t*, ImageBitmap&, MaskBitmap&, ErrorText&)>
void BM_Read(benchmark::State& state)
{
    MeasurePhotoRead(state, WideToUtf8(PicturePng(static_cast<int>(state.range(0)))), Read);
}

void PictureArgs(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(kFewColours)->Arg(kPhoto)->Unit(benchmark::kMillisecond)->Iterations(1);
    Repeated(benchmark);
}

}  // namespace

BENCHMARK(BM_OpenDocument)->Apply(PictureArgs);
BENCHMARK_TEMPLATE(BM_Read, ReadPngImage)->Apply(PictureArgs);
BENCHMARK_TEMPLATE(BM_Read, DecodePngImage)->Apply(PictureArgs);

KOPTRA_BENCH_MAIN({{"BM_OpenDocument/0/iterations:1", "BM_Read<ReadPngImage>/0/iterations:1", 1.3},
                   {"BM_OpenDocument/1/iterations:1", "BM_Read<ReadPngImage>/1/iterations:1", 1.3},
                   {"BM_OpenDocument/0/iterations:1", "BM_Read<DecodePngImage>/0/iterations:1"},
                   {"BM_OpenDocument/1/iterations:1", "BM_Read<DecodePngImage>/1/iterations:1"}})
