// The data-set pane's point list refilled for a set of 100,000 points and painted, against
// formatting every point of the set with the window's screen format. The list formats only the
// lines it shows, so a refill must cost far less than printing the set.

#include "ui/panes/pick_pane.h"
#include "ui/panes/point_list.h"
#include "ui/view/koptra_view.h"
#include "bench/ratio_reporter.h"

#include <QApplication>

#include <memory>

namespace {

constexpr int kPoints = 100000;

struct Window {
    CKoptraView view;
    std::unique_ptr<CPickDlg> pane;

    Window()
    {
        view.data.numsigx = view.data.numsigy = 6;
        view.RebuildFormats();
        DataSet& set = view.data.dataSets.EditCurrent();
        for (int i = 0; i < kPoints; ++i) set.points.emplace_back(i, i, i * 0.001234567, 1e3 / (i + 1.0));
        view.data.dataSets.Normalize();
        pane = std::make_unique<CPickDlg>(&view, nullptr);
        pane->resize(300, 120);
        pane->show();
    }
};

// Never destroyed: a static window would outlive the application object it needs.
Window& TheWindow()
{
    static Window* window = new Window;
    return *window;
}

void BM_RefreshPointList(benchmark::State& state)
{
    Window& w = TheWindow();
    for (auto _ : state) {
        w.pane->RefreshPointList();
        // The shown lines are formatted when the list paints.
        QPixmap shown = w.pane->PointList()->viewport()->grab();
        benchmark::DoNotOptimize(shown.cacheKey());
    }
}
BENCHMARK(BM_RefreshPointList)->Apply(Repeated);

void BM_FormatScreenPoints(benchmark::State& state)
{
    Window& w = TheWindow();
    for (auto _ : state) {
        size_t length = 0;
        for (const DataPoint& p : w.view.data.dataSets.Current().points) length += w.view.FormatScreenPoint(p.dx, p.dy).size();
        benchmark::DoNotOptimize(length);
    }
}
BENCHMARK(BM_FormatScreenPoints)->Apply(Repeated);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarksWithRatios(argc, argv, {{"BM_RefreshPointList", "BM_FormatScreenPoints", 2.0}});
}
