// A window's repaint at 3840 x 2160 with the current set's marks on screen, as the paint does
// it: the picture, then every mark (a fifth of them selected) as the pixels it covers.
// 1,000,000 points against 1,000: a repaint must cost about the same whatever the count.

#include "appcore/data/data_sets.h"
#include "ui/view/mark_layer.h"
#include "ui/view/overlay_marks.h"
#include "offscreen_bench_main.h"

#include <random>

namespace {

constexpr int kWidth = 3840, kHeight = 2160;

DataSets Scattered(int count)
{
    DataSets sets;
    std::mt19937 random(7);
    std::uniform_int_distribution<int> x(0, kWidth - 1), y(0, kHeight - 1);
    std::vector<DataPoint>& points = sets.EditCurrent().points;
    for (int i = 0; i < count; ++i) points.emplace_back(x(random), y(random), 0, 0);
    sets.Normalize();
    for (int i = 0; i < count; i += 5) sets.Select(i);
    return sets;
}

void Repaint(benchmark::State& state, int count)
{
    const DataSets sets = Scattered(count);
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    picture.fill(QColor(230, 240, 250));
    QImage target(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const OverlayStyle style = MarkStyle(3);
    const std::vector<DataPoint>& points = sets.Current().points;
    MarkLayer layer;
    auto repaint = [&] {
        QPainter painter(&target);
        painter.drawImage(0, 0, picture);
        layer.Begin({0, 0, kWidth - 1, kHeight - 1}, style.S, style.T, 2);
        for (size_t i = 0; i < points.size(); ++i)
            layer.Add(i < sets.SelectionFlags().size() && sets.SelectionFlags()[i] ? 1 : 0, {points[i].px, points[i].py});
        layer.Draw(painter, {style.mark, style.selected});
    };
    // A window keeps its buffers from paint to paint: the first paint's page faults are not
    // what a repaint costs.
    repaint();
    for (auto _ : state) {
        repaint();
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_RepaintMillionMarks(benchmark::State& state) { Repaint(state, 1000000); }
void BM_RepaintThousandMarks(benchmark::State& state) { Repaint(state, 1000); }

}  // namespace

BENCHMARK(BM_RepaintMillionMarks)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_RepaintThousandMarks)->Unit(benchmark::kMillisecond)->Apply(Repeated);

KOPTRA_OFFSCREEN_BENCH_MAIN({{"BM_RepaintMillionMarks", "BM_RepaintThousandMarks", 2.0}})
