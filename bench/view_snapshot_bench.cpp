// Taking a window's undo record (10 sets of 100,000 points) against copying the same points as
// one vector.

#include "appcore/model/state_snapshot.h"
#include "bench/ratio_reporter.h"

#include <memory>
#include <vector>

namespace {

// 10 sets of 100,000 points make the 1,000,000 points that AllPoints copies as one vector.
constexpr int kSets = 10;
constexpr int kPointsPerSet = 100000;

const ViewData& Window()
{
    // Built on first use and kept for the process, so both benchmarks read one window and its
    // construction stays outside their timed loops.
    static const ViewData view = [] {
        ViewData v;
        std::vector<DataSet> sets;
        for (int s = 0; s < kSets; ++s) {
            DataSet set(s + 1);
            set.points.reserve(kPointsPerSet);
            for (int i = 0; i < kPointsPerSet; ++i) set.points.emplace_back(i, s, i * 0.5, s * 0.25);
            sets.push_back(std::move(set));
        }
        v.dataSets.Assign(std::move(sets), 0, {});
        v.dataSets.Select(7);
        return v;
    }();
    return view;
}

const std::vector<DataPoint>& AllPoints()
{
    static const std::vector<DataPoint> points = [] {
        std::vector<DataPoint> p;
        // Appends the sets in their stored order, so the copy carries exactly the window's points.
        for (const DataSet& s : Window().dataSets.Sets()) p.insert(p.end(), s.points.begin(), s.points.end());
        return p;
    }();
    return points;
}

void BM_PushUndoSnapshot(benchmark::State& state)
{
    const ViewData& view = Window();
    // A unique_ptr cannot be copied, so PushViewRecord takes this slot by reference and finds the
    // previous record in it on each call.
    std::unique_ptr<StateSnapshot> slot;
    int owner = 0;
    // A window pushes a record at every action; the steady state is a record replacing one.
    PushViewRecord(slot, view, 10, &owner, L"pick");
    for (auto _ : state) {
        PushViewRecord(slot, view, 10, &owner, L"move selection");
        benchmark::DoNotOptimize(slot.get());
    }
}

void BM_CopyPointsAsOneVector(benchmark::State& state)
{
    const std::vector<DataPoint>& points = AllPoints();
    std::unique_ptr<std::vector<DataPoint>> slot;
    for (auto _ : state) {
        // Freeing the old copy before making the new one keeps only one copy alive at a time;
        // assigning alone would allocate the new one while the old one still exists.
        slot.reset();
        slot = std::make_unique<std::vector<DataPoint>>(points);
        benchmark::DoNotOptimize(slot->data());
    }
}

}  // namespace

BENCHMARK(BM_PushUndoSnapshot)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_CopyPointsAsOneVector)->Unit(benchmark::kMillisecond)->Apply(Repeated);

KOPTRA_BENCH_MAIN({{"BM_PushUndoSnapshot", "BM_CopyPointsAsOneVector", 2.0}})
