// A scroll by a whole screen at 3840 x 2160 over a 12000 x 9000 plot: the display draws a
// screenful it has not shown before. A four-colour plot, kept at 4 bits, converts the tiles that
// come into sight; a many-coloured one, kept at 24 bits, is drawn from its own rows. The tiles
// may cost at most twice the wrapped rows' paint.

#include "ui/framework/bitmap_display.h"
#include "bench/large_plot.h"
#include "bench/ratio_reporter.h"

#include <QPainter>

namespace {

constexpr int kScreenWidth = 3840, kScreenHeight = 2160;

void PaintScreens(benchmark::State& state, const ImageBitmap& plot)
{
    BitmapDisplay display;
    display.Show(plot);
    QImage screen(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
    // Screens side by side over the picture, each one new to the display.
    const int across = plot.Width() / kScreenWidth, down = plot.Height() / kScreenHeight;
    int step = 0;
    for (auto _ : state) {
        const int column = step % across, row = (step / across) % down;
        QPainter painter(&screen);
        display.Draw(painter, {0, 0}, QRect(column * kScreenWidth, row * kScreenHeight, kScreenWidth, kScreenHeight));
        ++step;
        benchmark::DoNotOptimize(screen.constBits());
    }
}

void BM_PaintNewScreenFourBit(benchmark::State& state)
{
    static const ImageBitmap plot = MakeFourColourPlot();
    PaintScreens(state, plot);
}

void BM_PaintNewScreenWrapped24Bit(benchmark::State& state)
{
    static const ImageBitmap plot = MakeLargePlot();
    PaintScreens(state, plot);
}

}  // namespace

BENCHMARK(BM_PaintNewScreenFourBit)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_PaintNewScreenWrapped24Bit)->Unit(benchmark::kMillisecond)->Apply(Repeated);

KOPTRA_BENCH_MAIN({{"BM_PaintNewScreenFourBit", "BM_PaintNewScreenWrapped24Bit", 2.0}})
