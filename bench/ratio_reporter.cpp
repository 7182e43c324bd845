#include "bench/ratio_reporter.h"

#include <cstdio>
#include <map>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                std::string name = run.benchmark_name();
                times_[name] = run.GetAdjustedRealTime();
                // Pairs may name a benchmark without the "/real_time" that UseRealTime() adds.
                const std::string suffix = "/real_time";
                if (name.size() > suffix.size() && name.ends_with(suffix))
                    times_[name.substr(0, name.size() - suffix.size())] = run.GetAdjustedRealTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }

    const std::map<std::string, double>& Times() const { return times_; }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int RunBenchmarksWithRatios(int argc, char** argv, const std::vector<RatioPair>& pairs)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const auto& [measured, reference] : pairs) {
        auto m = reporter.Times().find(measured);
        auto r = reporter.Times().find(reference);
        if (m == reporter.Times().end() || r == reporter.Times().end() || r->second <= 0) {
            std::printf("ratio %s / %s: not measured\n", measured.c_str(), reference.c_str());
            continue;
        }
        std::printf("ratio %s / %s = %.2f\n", measured.c_str(), reference.c_str(), m->second / r->second);
    }
    return 0;
}
