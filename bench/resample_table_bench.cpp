// Resampling a set of 1,000,000 points to 1,000,000 points (linear and spline), and the table of
// 10 sets of 100,000 points over 100,000 rows (spline, linear extrapolation), each against
// std::sort of the same points on X.

#include "appcore/data/copy_table.h"
#include "appcore/data/resample.h"
#include "bench/ratio_reporter.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Used for the single set, as the resample target, and divided by ten for each of the ten sets.
constexpr int kPoints = 1000000;

// X = px, Y = 1000 - py.
AxisTransformation Plain()
{
    AxisTransformation t;
    t.A1 = 1;
    t.A4 = -1;
    t.B2 = 1000;
    return t;
}

// Distinct X in shuffled order, Y a wavy curve, on integer pixels.
std::vector<DataPoint> MakePoints(int count, unsigned seed)
{
    std::vector<DataPoint> points;
    points.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Stepping by 1.5 keeps graph X distinct, and the truncated pixel X distinct too: 0, 1, 3,
        // 4, 6. Y is 1000 - py, which agrees with Plain.
        const double x = i * 1.5;
        const int py = 500 + static_cast<int>(400 * std::sin(i * 1e-4));
        points.emplace_back(static_cast<int>(x), py, x, 1000.0 - py);
    }
    // The shuffle gives the sort real work; a fixed seed gives the same order on every run.
    std::shuffle(points.begin(), points.end(), std::mt19937(seed));
    return points;
}

const std::vector<DataPoint>& OneSet()
{
    // Built once on first use and shared by the sort and resample benchmarks.
    static const std::vector<DataPoint> points = MakePoints(kPoints, 1);
    return points;
}

const std::vector<DataSet>& TenSets()
{
    static const std::vector<DataSet> sets = [] {
        std::vector<DataSet> s;
        for (int i = 0; i < 10; ++i) {
            DataSet set(i + 1);
            // Seeds 2 to 11 differ from OneSet's seed, so each set is shuffled differently.
            set.points = MakePoints(kPoints / 10, static_cast<unsigned>(i + 2));
            s.push_back(std::move(set));
        }
        return s;
    }();
    return sets;
}

void SortOnX(std::vector<DataPoint>& points)
{
    std::sort(points.begin(), points.end(),
              [](const DataPoint& a, const DataPoint& b) { return CompareXAscending(a, b) < 0; });
}

void BM_SortPoints(benchmark::State& state)
{
    for (auto _ : state) {
        // The copy is untimed; it restores the shuffled order before each sort.
        state.PauseTiming();
        std::vector<DataPoint> points = OneSet();
        state.ResumeTiming();
        SortOnX(points);
        benchmark::DoNotOptimize(points.data());
    }
}

void BM_Resample(benchmark::State& state)
{
    // Arg 0 is linear and arg 1 is spline; the pairs name these cases BM_Resample/0 and
    // BM_Resample/1.
    const bool spline = state.range(0) != 0;
    for (auto _ : state) {
        ResampleResult r = ResamplePoints(OneSet(), kPoints, Plain(), spline, [] { return true; });
        benchmark::DoNotOptimize(r.points.data());
    }
}

void BM_SortTenSets(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<DataPoint> points;
        points.reserve(kPoints);
        // Ten sets of kPoints / 10 each fill exactly the reserved kPoints, and gathering them is
        // untimed.
        for (const DataSet& s : TenSets()) points.insert(points.end(), s.points.begin(), s.points.end());
        state.ResumeTiming();
        SortOnX(points);
        benchmark::DoNotOptimize(points.data());
    }
}

void BM_Table(benchmark::State& state)
{
    TableSpec spec;
    spec.count = L"100000";
    spec.spline = true;
    spec.extrapolate = true;
    for (auto _ : state) {
        // The table source is made inside the timed loop, so its cost counts toward the table's
        // time.
        const TableSource source = MakeTableSource(TenSets(), 0, 0);
        TableResult r = ComputeTable(source, spec);
        benchmark::DoNotOptimize(r.table.data());
    }
}

}  // namespace

BENCHMARK(BM_SortPoints)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_Resample)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_SortTenSets)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_Table)->Unit(benchmark::kMillisecond)->Apply(Repeated);

// Each resample, and the table, may take at most twice its sort.
KOPTRA_BENCH_MAIN({{"BM_Resample/0", "BM_SortPoints", 2.0},
                   {"BM_Resample/1", "BM_SortPoints", 2.0},
                   {"BM_Table", "BM_SortTenSets", 2.0}})
