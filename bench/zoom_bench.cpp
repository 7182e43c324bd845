// The magnifier's picture, as a mouse move draws it.
// - At level 5 in a 230 x 230 pane with 1000 points in the current set: an 8000 x 6000 image
//   against a 1000 x 1000 one. A mouse move must cost the same whatever the image's size (no
//   whole-image work).
// - At each level over 1,000,000 points (every pixel of a 1000 x 1000 square, a fifth of them
//   selected, connected) against 1,000 (a 40 x 25 patch) around the cursor: the marks are the
//   pixels they cover and the current set's index finds the points of the window, so a move
//   must cost about the same whatever the count. The index is built before the timed moves, as
//   the pane has it after the first move.
// - The index's build over those 1,000,000 points against one scan of them, which is what every
//   move cost before: the first move after a change pays the build.

#include "appcore/data/point_pixel_index.h"
#include "ui/shell/zoom_points.h"
#include "ui/shell/zoom_view.h"
#include "offscreen_bench_main.h"

#include <algorithm>

namespace {

const ZoomColors kColors{QColor(240, 240, 240), QColor(255, 0, 0), QColor(0, 192, 0)};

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
    // The pane's mark layer and the window's index, kept from move to move.
    MarkLayer marks;
    ZoomPointFinder index;
    overlay.pointIndex = &index;
    int step = 0;
    for (auto _ : state) {
        // The cursor moves by a pixel each time, as it does over a window.
        RenderZoomPicture(picture, g, 10, display, 500 + (step & 7), 500, overlay, kColors, marks);
        ++step;
        benchmark::DoNotOptimize(picture.constBits());
    }
}

void BM_RenderZoomLargeImage(benchmark::State& state) { RenderOn(state, 8000, 6000); }
void BM_RenderZoomSmallImage(benchmark::State& state) { RenderOn(state, 1000, 1000); }

// Every pixel of a columns x rows patch centred on (1000, 1000), row by row.
DataSets Patch(int columns, int rows)
{
    DataSets sets;
    std::vector<DataPoint>& points = sets.EditCurrent().points;
    points.reserve(size_t(columns) * size_t(rows));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) points.emplace_back(1000 - columns / 2 + x, 1000 - rows / 2 + y, 0, 0);
    sets.Normalize();
    for (int i = 0; i < int(points.size()); i += 5) sets.Select(i);
    return sets;
}

void MoveOver(benchmark::State& state, int columns, int rows, int level)
{
    ImageBitmap image = ImageBitmap::Create(2000, 2000, 24, false);
    for (int y = 0; y < 2000; ++y) std::fill_n(image.Row(y), 3 * 2000, uint8_t{235});
    BitmapDisplay display;
    display.Show(image);
    const DataSets sets = Patch(columns, rows);
    ZoomOverlay overlay;
    overlay.dataSets = &sets;
    overlay.connect = true;
    const ZoomGeometry g = ComputeZoomGeometry(230, 230, level);
    QImage picture(g.bitmapWidth, g.bitmapHeight, QImage::Format_RGB32);
    // The pane's mark layer and the window's index, kept from move to move.
    MarkLayer marks;
    ZoomPointFinder index;
    overlay.pointIndex = &index;
    int step = 0;
    // The pane keeps its buffers from move to move: the first move's page faults are not what
    // a move costs.
    RenderZoomPicture(picture, g, 0, display, 1000, 1000, overlay, kColors, marks);
    for (auto _ : state) {
        RenderZoomPicture(picture, g, 0, display, 1000 + (step & 7), 1000, overlay, kColors, marks);
        ++step;
        benchmark::DoNotOptimize(picture.constBits());
    }
}

void BM_ZoomIndexBuildMillion(benchmark::State& state)
{
    const DataSets sets = Patch(1000, 1000);
    PointPixelIndex index;
    index.Build(sets.Current().points);  // the index's memory is the pane's from move to move
    for (auto _ : state) {
        index.Build(sets.Current().points);
        benchmark::ClobberMemory();
    }
}

void BM_ZoomScanMillion(benchmark::State& state)
{
    const DataSets sets = Patch(1000, 1000);
    const PixelWindow window{977, 990, 1023, 1036};  // a level-5 window at the patch's centre
    for (auto _ : state) {
        std::vector<size_t> inside = ScanPointsInside(sets.Current().points, window);
        benchmark::DoNotOptimize(inside.data());
    }
}

void BM_ZoomMillionMarksSmall(benchmark::State& state) { MoveOver(state, 1000, 1000, 5); }
void BM_ZoomThousandMarksSmall(benchmark::State& state) { MoveOver(state, 40, 25, 5); }
void BM_ZoomMillionMarksMedium(benchmark::State& state) { MoveOver(state, 1000, 1000, 11); }
void BM_ZoomThousandMarksMedium(benchmark::State& state) { MoveOver(state, 40, 25, 11); }
void BM_ZoomMillionMarksLarge(benchmark::State& state) { MoveOver(state, 1000, 1000, 17); }
void BM_ZoomThousandMarksLarge(benchmark::State& state) { MoveOver(state, 40, 25, 17); }

}  // namespace

BENCHMARK(BM_RenderZoomLargeImage)->Unit(benchmark::kMicrosecond)->Apply(Repeated);
BENCHMARK(BM_RenderZoomSmallImage)->Unit(benchmark::kMicrosecond)->Apply(Repeated);
BENCHMARK(BM_ZoomIndexBuildMillion)->Unit(benchmark::kMicrosecond)->Apply(Repeated);
BENCHMARK(BM_ZoomScanMillion)->Unit(benchmark::kMicrosecond)->Apply(Repeated);
BENCHMARK(BM_ZoomMillionMarksSmall)->Unit(benchmark::kMicrosecond)->Apply(Repeated);
BENCHMARK(BM_ZoomThousandMarksSmall)->Unit(benchmark::kMicrosecond)->Apply(Repeated);
BENCHMARK(BM_ZoomMillionMarksMedium)->Unit(benchmark::kMicrosecond)->Apply(Repeated);
BENCHMARK(BM_ZoomThousandMarksMedium)->Unit(benchmark::kMicrosecond)->Apply(Repeated);
BENCHMARK(BM_ZoomMillionMarksLarge)->Unit(benchmark::kMicrosecond)->Apply(Repeated);
BENCHMARK(BM_ZoomThousandMarksLarge)->Unit(benchmark::kMicrosecond)->Apply(Repeated);

KOPTRA_OFFSCREEN_BENCH_MAIN({{"BM_RenderZoomLargeImage", "BM_RenderZoomSmallImage", 1.2},
                             {"BM_ZoomMillionMarksSmall", "BM_ZoomThousandMarksSmall", 2.0},
                             {"BM_ZoomMillionMarksMedium", "BM_ZoomThousandMarksMedium", 2.0},
                             {"BM_ZoomMillionMarksLarge", "BM_ZoomThousandMarksLarge", 2.0},
                             {"BM_ZoomIndexBuildMillion", "BM_ZoomScanMillion", 2.0}})
