// Band selection over a large set against a plain loop testing the same rectangle. The pane's
// list reads the selection flags when it shows lines, so setting the flags is the whole mirror.

#include "appcore/data/point_selection.h"
#include "bench/ratio_reporter.h"

#include <random>

namespace {

constexpr int kPoints = 1000000;
constexpr PixelPoint kStart{2000, 1000}, kEnd{500, 3000};  // dragged up and left

const DataSets& Sets()
{
    static const DataSets sets = [] {
        DataSets s;
        std::mt19937 random(7);
        std::uniform_int_distribution<int> pixel(0, 4000);
        s.Current().points.reserve(kPoints);
        for (int i = 0; i < kPoints; ++i)
            s.Current().points.emplace_back(pixel(random), pixel(random), 0.0, 0.0);
        s.Normalize();
        return s;
    }();
    return sets;
}

void BM_SelectInRectangle(benchmark::State& state)
{
    DataSets sets = Sets();
    for (auto _ : state) {
        PixelPoint start = kStart, end = kEnd;
        std::wstring status = SelectInRectangle(sets, start, end, false);
        benchmark::DoNotOptimize(status.data());
        benchmark::DoNotOptimize(sets.selected.data());
    }
}
BENCHMARK(BM_SelectInRectangle)->Apply(Repeated);

void BM_PlainRectangleLoop(benchmark::State& state)
{
    const std::vector<DataPoint>& points = Sets().Current().points;
    for (auto _ : state) {
        const int left = std::min(kStart.x, kEnd.x), right = std::max(kStart.x, kEnd.x);
        const int top = std::min(kStart.y, kEnd.y), bottom = std::max(kStart.y, kEnd.y);
        int count = 0;
        for (const DataPoint& p : points)
            count += left <= p.px && p.px <= right && top <= p.py && p.py <= bottom;
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_PlainRectangleLoop)->Apply(Repeated);

}  // namespace

KOPTRA_BENCH_MAIN({{"BM_SelectInRectangle", "BM_PlainRectangleLoop", 3.0}})
