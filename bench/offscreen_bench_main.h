#pragma once
// The main of a benchmark that paints or uses the clipboard: a Qt GUI application on the
// offscreen platform, so it runs without a display, then the benchmarks and their ratios.
//
//   KOPTRA_OFFSCREEN_BENCH_MAIN({{"BM_RenderZoomLargeImage", "BM_RenderZoomSmallImage", 1.2}})

#include "ratio_reporter.h"

#include <QGuiApplication>

#define KOPTRA_OFFSCREEN_BENCH_MAIN(...)                               \
    int main(int argc, char** argv)                                    \
    {                                                                  \
        qputenv("QT_QPA_PLATFORM", "offscreen");                       \
        QGuiApplication app(argc, argv);                               \
        return RunBenchmarksWithRatios(argc, argv, __VA_ARGS__);       \
    }
