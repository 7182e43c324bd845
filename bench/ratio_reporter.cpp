#include "bench/ratio_reporter.h"

#include <cstdio>
#include <map>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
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
        if (m == reporter.Times().end() || r == reporter.Times().end() || r->second <= 0) continue;
        std::printf("ratio %s / %s = %.2f\n", measured.c_str(), reference.c_str(), m->second / r->second);
    }
    return 0;
}
