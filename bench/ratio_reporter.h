#pragma once
// Runs the registered benchmarks and then prints, for each registered pair, how many times
// slower the measured operation is than its reference from the same run.
//
//   KOPTRA_BENCH_MAIN({{"BM_ForEachPixel", "BM_ParallelCopy"}, ...})

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

using RatioPair = std::pair<std::string, std::string>;  // measured, reference

int RunBenchmarksWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs);

#define KOPTRA_BENCH_MAIN(...)                                         \
    int main(int argc, char** argv)                                    \
    {                                                                  \
        return RunBenchmarksWithRatios(argc, argv, __VA_ARGS__);       \
    }
