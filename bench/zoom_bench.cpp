// The magnifier's picture at level 5 in a 230 x 230 pane with 1000 points in the current set:
// an 8000 x 6000 image against a 1000 x 1000 one. A mouse move must cost the same whatever the
// image's size (no whole-image work).

#include "ui/shell/zoom_view.h"
#include "offscreen_bench_main.h"

namespace {

void RenderOn(benchmark::State& state, int width, int height)
{
    ImageBitmap image = ImageBitmap::Create(width, height, 24, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = image.Row(y) + 3 * x;
            p[0] = 250, p[1] = 240, p[2] = 230;
        }
    BitmapDisplay display;
    display.Show(image);
    DataSets sets;
    for (int i = 0; i < 1000; ++i) sets.AddPoint(500 + (i % 40) - 20, 500 + (i / 40) - 12, 0, 0);
    ZoomOverlay overlay;
    overlay.dataSets = &sets;
    overlay.connect = true;
    const ZoomGeometry g = ComputeZoomGeometry(230, 230, 5);
    QImage picture(g.bitmapWidth, g.bitmapHeight, QImage::Format_RGB32);
    const ZoomColors colors{QColor(240, 240, 240), QColor(255, 0, 0), QColor(0, 192, 0)};
    int step = 0;
    for (auto _ : state) {
        // The cursor moves by a pixel each time, as it does over a window.
        RenderZoomPicture(picture, g, 10, display, 500 + (step & 7), 500, overlay, colors);
        ++step;
        benchmark::DoNotOptimize(picture.constBits());
    }
}

void BM_RenderZoomLargeImage(benchmark::State& state) { RenderOn(state, 8000, 6000); }
void BM_RenderZoomSmallImage(benchmark::State& state) { RenderOn(state, 1000, 1000); }

}  // namespace

BENCHMARK(BM_RenderZoomLargeImage)->Unit(benchmark::kMicrosecond)->Apply(Repeated);
BENCHMARK(BM_RenderZoomSmallImage)->Unit(benchmark::kMicrosecond)->Apply(Repeated);

KOPTRA_OFFSCREEN_BENCH_MAIN({{"BM_RenderZoomLargeImage", "BM_RenderZoomSmallImage", 1.2}})
