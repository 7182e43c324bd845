// Formatting points with the default clipboard format, against snprintf with the same printf
// format on the same points; and copying a million points as Copy All Data Sets does, from the
// sets to the text on the (offscreen) clipboard, against its time goal.

#include "appcore/data/output_format.h"
#include "appcore/data/data_text.h"
#include "bench/offscreen_bench_main.h"
#include "ui/framework/qt_clipboard.h"

#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr size_t kPoints = 1000000;

const std::vector<std::pair<double, double>>& Points()
{
    static const std::vector<std::pair<double, double>> points = [] {
        std::mt19937_64 random(12345);
        std::uniform_real_distribution<double> x(-1000.0, 1000.0), y(1e-3, 1e6);
        std::vector<std::pair<double, double>> p(kPoints);
        for (auto& [a, b] : p) a = x(random), b = y(random);
        return p;
    }();
    return points;
}

void BM_FormatOutputPoint(benchmark::State& state)
{
    const PointFormatter formatter(BuildPrintfFormat(L"\\X\\t\\Y", 4, 4).format);
    for (auto _ : state) {
        size_t total = 0;
        for (const auto& [x, y] : Points()) {
            const std::wstring text = formatter.Format(x, y);
            total += text.size();
        }
        benchmark::DoNotOptimize(total);
    }
}

void BM_SnprintfPoint(benchmark::State& state)
{
    const char* format = "%11.4g\t%11.4g";
    for (auto _ : state) {
        size_t total = 0;
        char buffer[64];
        for (const auto& [x, y] : Points()) {
            total += static_cast<size_t>(std::snprintf(buffer, sizeof buffer, format, x, y));
            benchmark::DoNotOptimize(buffer);
        }
        benchmark::DoNotOptimize(total);
    }
}

// 20 sets of 50,000 points: the many-set case, one row of the text for each set's point.
const std::vector<DataSet>& MillionPointSets()
{
    static const std::vector<DataSet> sets = [] {
        std::vector<DataSet> s(20);
        for (size_t k = 0; k < s.size(); ++k)
            for (size_t i = 0; i < kPoints / s.size(); ++i) {
                const auto& [x, y] = Points()[k * (kPoints / s.size()) + i];
                s[k].points.emplace_back(0, 0, x, y);
            }
        return s;
    }();
    return sets;
}

void BM_CopyMillionPoints(benchmark::State& state)
{
    const PointFormatter formatter(BuildPrintfFormat(L"\\X\\t\\Y", 4, 4).format);
    for (auto _ : state) {
        Utf8PieceText text;
        WriteAllSetsText(MillionPointSets(), formatter, text);
        benchmark::DoNotOptimize(PutClipboardText(text.Text()));
    }
}

}  // namespace

BENCHMARK(BM_CopyMillionPoints)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_FormatOutputPoint)->Unit(benchmark::kMillisecond)->Apply(Repeated);
BENCHMARK(BM_SnprintfPoint)->Unit(benchmark::kMillisecond)->Apply(Repeated);

KOPTRA_OFFSCREEN_BENCH_MAIN({{"BM_FormatOutputPoint", "BM_SnprintfPoint", 1.5}, {"BM_CopyMillionPoints", "", 0.2}})
