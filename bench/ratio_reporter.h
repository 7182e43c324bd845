#pragma once
// Runs the registered benchmarks and then prints, for each registered pair, how many times
// slower the measured operation is than its reference from the same run, beside its goal and
// the optimisation level the benchmark was built at. A pair without a reference gives the
// measured time in seconds.
//
// Single runs on a shared machine vary several times over, so every ratio is taken from the
// minimum of repeated runs of both sides: register each benchmark with ->Apply(Repeated).
//
//   BENCHMARK(BM_ForEachPixel)->Apply(Repeated);
//   KOPTRA_BENCH_MAIN({{"BM_ForEachPixel", "BM_ParallelCopy", 3.0}, ...})

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

constexpr int kBenchRepetitions = 5;

struct RatioPair {
    std::string measured;
    std::string reference;  // empty: the goal is a time in seconds
    double goal = 0;  // the largest acceptable ratio; 0 when none is set
};

// Repetitions with a "min" aggregate, which is what the ratios are taken from.
void Repeated(benchmark::internal::Benchmark* benchmark);

// One printed line: the ratio, its goal and whether the goal is missed.
std::string FormatRatioLine(const RatioPair& pair, double measuredTime, double referenceTime);

int RunBenchmarksWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs);

#define KOPTRA_BENCH_MAIN(...)                                         \
    int main(int argc, char** argv)                                    \
    {                                                                  \
        return RunBenchmarksWithRatios(argc, argv, __VA_ARGS__);       \
    }
