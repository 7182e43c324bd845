// The per-pixel map and the bit-depth reduction on a large photo-sized image, each against a
// parallel copy of the same image's pixel bytes.

#include "bench/ratio_reporter.h"
#include "imagelayer/bitdepth.h"
#include "base/parallel_ranges.h"
#include "imagelayer/pixel_map.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 8000;
constexpr int kHeight = 6000;

// 24-bit, every pixel set by colorAt(x, y) -> RgbQuad.
template <typename ColorAt>
ImageBitmap MakeImage(ColorAt colorAt)
{
    ImageBitmap image = ImageBitmap::Create(kWidth, kHeight, 24, false);
    ParallelFor(kHeight, [&](size_t row) {
        const int y = static_cast<int>(row);
        uint8_t* p = image.Row(y);
        for (int x = 0; x < kWidth; ++x, p += 3) {
            const RgbQuad c = colorAt(x, y);
            p[0] = static_cast<uint8_t>(QuadBlue(c));
            p[1] = static_cast<uint8_t>(QuadGreen(c));
            p[2] = static_cast<uint8_t>(QuadRed(c));
        }
    });
    return image;
}

// Far more than 256 colours, already within the first row.
const ImageBitmap& ManyColorImage()
{
    static const ImageBitmap image =
        MakeImage([](int x, int y) { return MakeRgbQuad(x & 255, y & 255, (x >> 8) ^ (y >> 8)); });
    return image;
}

// Exactly 256 colours, the colour changing at every pixel.
const ImageBitmap& PaletteImage()
{
    static const ImageBitmap image = MakeImage([](int x, int y) {
        const int i = (x + 3 * y) & 255;
        return MakeRgbQuad(i, 255 - i, (i * 7) & 255);
    });
    return image;
}

void BM_ParallelCopy(benchmark::State& state)
{
    const ImageBitmap& image = ManyColorImage();
    const size_t size = image.ImageSize();
    std::vector<uint8_t> destination(size, 1);
    constexpr size_t kBlock = size_t{1} << 20;
    for (auto _ : state) {
        ParallelFor((size + kBlock - 1) / kBlock, [&](size_t b) {
            const size_t begin = b * kBlock;
            std::memcpy(destination.data() + begin, image.Bits() + begin, std::min(kBlock, size - begin));
        });
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}

int KeepPixel(uint32_t*, uint32_t, void*) { return 1; }

void BM_ForEachPixel(benchmark::State& state)
{
    ImageBitmap target = ManyColorImage().Clone();
    const ImageBitmap noSource;
    for (auto _ : state) {
        // The result has the same pixels at 24 bits, so each round starts from the same image.
        if (!ForEachPixel(target, noSource, KeepPixel, nullptr)) state.SkipWithError("ForEachPixel failed");
    }
}

void BM_MinimizeBitDepth(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        ImageBitmap bitmap = PaletteImage().Clone();
        state.ResumeTiming();
        if (MinimizeBitDepth(bitmap) != 256) state.SkipWithError("unexpected colour count");
        state.PauseTiming();
        bitmap.Reset();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_ParallelCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);
BENCHMARK(BM_ForEachPixel)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);
BENCHMARK(BM_MinimizeBitDepth)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);

KOPTRA_BENCH_MAIN({{"BM_ForEachPixel", "BM_ParallelCopy", 3.0}, {"BM_MinimizeBitDepth", "BM_ParallelCopy", 5.0}})
