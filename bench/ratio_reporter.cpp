/*
 * Collects the minimum real time, in seconds, of every benchmark that runs with repetitions, and
 * after all benchmarks have run prints one ratio line per pair. Repeated asks the library for the
 * repetitions and for a "min" statistic. The reporter keeps only that aggregate, under the run
 * name with its option suffixes stripped, so pair names can leave those suffixes out.
 * RunBenchmarksWithRatios serves as the program's entry: it initialises the library, runs
 * everything through the reporter, and then looks up both sides of each pair in the collected map.
 */
#include "bench/ratio_reporter.h"

#include <algorithm>
#include <cstdio>
#include <map>

#ifndef KOPTRA_BENCH_LEVEL
#define KOPTRA_BENCH_LEVEL "-O?"
#endif

namespace {

// An empty sample gives 0 rather than dereferencing an end iterator.
double Minimum(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

// Pairs name a benchmark without the "/repeats:N", "/real_time" and "/manual_time" its options add.
std::string PairName(std::string name)
{
    // Each suffix is cut from where it starts up to the next slash, or to the end of the name.
    // Example: "BM_Resample/1/repeats:5/real_time" loses "/repeats:5" and then "/real_time",
    // leaving "BM_Resample/1".
    for (const std::string part : {"/repeats:", "/real_time", "/manual_time"}) {
        const size_t at = name.find(part);
        if (at == std::string::npos) continue;
        const size_t end = name.find('/', at + 1);
        name.erase(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return name;
}

// A timed pair divides by one second, so its reference prints as "1 s".
const char* ReferenceName(const RatioPair& pair) { return pair.reference.empty() ? "1 s" : pair.reference.c_str(); }

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Only the "min" aggregate rows are stored; the per-repetition rows and any other
        // aggregates are not. Dividing by the unit multiplier turns the unit into seconds, so 12.5
        // ms becomes 0.0125.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min") {
                times_[PairName(run.run_name.str())] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        // Forwarding the rows keeps the usual console table.
        ConsoleReporter::ReportRuns(runs);
    }

    const std::map<std::string, double>& Times() const { return times_; }

private:
    // Keyed by the stripped name; a later row with the same name replaces the earlier one.
    std::map<std::string, double> times_;  // seconds
};

}  // namespace

void Repeated(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Repetitions(kBenchRepetitions)->ComputeStatistics("min", Minimum);
}

std::string FormatRatioLine(const RatioPair& pair, double measuredTime, double referenceTime)
{
    char line[512];
    // For a timed pair referenceTime is 1.0, so 0.30 s against a goal of 0.25 prints "= 0.30  goal
    // <= 0.25  MISSED".
    const double ratio = measuredTime / referenceTime;
    const char* reference = ReferenceName(pair);
    if (pair.goal > 0)
        std::snprintf(line, sizeof line, "ratio %s %s / %s = %.2f  goal <= %.2f%s", KOPTRA_BENCH_LEVEL,
                      pair.measured.c_str(), reference, ratio, pair.goal, ratio > pair.goal ? "  MISSED" : "");
    else
        std::snprintf(line, sizeof line, "ratio %s %s / %s = %.2f  no goal", KOPTRA_BENCH_LEVEL, pair.measured.c_str(),
                      reference, ratio);
    return line;
}

int RunBenchmarksWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs)
{
    // The repetitions fill the console; the aggregates say enough unless asked otherwise.
    std::vector<char*> args(argv, argv + argc);
    // The string stays alive while the library reads args, which holds a pointer into it.
    std::string aggregatesOnly = "--benchmark_display_aggregates_only=true";
    if (std::none_of(args.begin(), args.end(), [](const char* a) {
            return std::string(a).starts_with("--benchmark_display_aggregates_only");
        }))
        args.insert(args.begin() + 1, aggregatesOnly.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const RatioPair& pair : pairs) {
        const bool timed = pair.reference.empty();
        auto m = reporter.Times().find(pair.measured);
        auto r = timed ? reporter.Times().end() : reporter.Times().find(pair.reference);
        // A missing side, or a reference time that is not positive, prints "not measured" instead
        // of dividing by it.
        if (m == reporter.Times().end() || (!timed && (r == reporter.Times().end() || r->second <= 0))) {
            std::printf("ratio %s %s / %s: not measured (both sides need repeated runs)\n", KOPTRA_BENCH_LEVEL,
                        pair.measured.c_str(), ReferenceName(pair));
            continue;
        }
        std::printf("%s\n", FormatRatioLine(pair, m->second, timed ? 1.0 : r->second).c_str());
    }
    // Returns 0 even when a goal is missed; a miss shows only in the printed line.
    return 0;
}
