// Band selection over a large set against a plain loop testing the same rectangle. The pane's
// list reads the selection flags when it shows lines, so setting the flags is the whole mirror.
// Also the selected count, which the command states ask for many times after every change, at
// a million flags and at a thousand, against a count one flag at a time.

#include "appcore/data/point_selection.h"
#include "bench/ratio_reporter.h"

#include <algorithm>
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
        std::vector<DataPoint>& points = s.EditCurrent().points;
        points.reserve(kPoints);
        for (int i = 0; i < kPoints; ++i)
            points.emplace_back(pixel(random), pixel(random), 0.0, 0.0);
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
        benchmark::DoNotOptimize(sets.SelectionFlags().data());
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

// A fifth of the flags set, scattered.
DataSets FlaggedSets(int count)
{
    DataSets s;
    std::mt19937 random(11);
    std::vector<uint8_t>& flags = s.EditSelectionFlags();
    flags.resize(static_cast<size_t>(count));
    for (uint8_t& flag : flags) flag = random() % 5 == 0 ? 1 : 0;
    return s;
}

void CountSelected(benchmark::State& state, int count)
{
    const DataSets sets = FlaggedSets(count);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sets.SelectionFlags().data());
        benchmark::DoNotOptimize(sets.SelectedCount());
    }
}

void BM_SelectedCountMillion(benchmark::State& state) { CountSelected(state, kPoints); }
BENCHMARK(BM_SelectedCountMillion)->Apply(Repeated);

void BM_SelectedCountThousand(benchmark::State& state) { CountSelected(state, 1000); }
BENCHMARK(BM_SelectedCountThousand)->Apply(Repeated);

void BM_FlagByFlagCountMillion(benchmark::State& state)
{
    const DataSets sets = FlaggedSets(kPoints);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sets.SelectionFlags().data());
        const auto count = std::count_if(sets.SelectionFlags().begin(), sets.SelectionFlags().end(), [](uint8_t f) { return f != 0; });
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_FlagByFlagCountMillion)->Apply(Repeated);

}  // namespace

KOPTRA_BENCH_MAIN({{"BM_SelectInRectangle", "BM_PlainRectangleLoop", 3.0},
                   {"BM_SelectedCountMillion", "BM_FlagByFlagCountMillion", 0.5}})
