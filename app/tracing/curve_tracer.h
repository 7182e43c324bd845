#pragma once
// The curve tracer: from the image, the background colour and the anchors the user clicked, a
// path of pixels along the curve from the first anchor to the last. Runs on any thread; its
// loops run on TBB's threads, and it gives the same result on any number of them.

#include "app/document/colorref.h"
#include "app/document/snap_to_line.h"
#include "app/tracing/cost_map.h"
#include "app/tracing/trace_types.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct TraceInput {
    std::vector<uint32_t> pixels;  // width * height words, rows top-down, blue in the low byte
    int width = 0;
    int height = 0;
    Colorref background = kWhite;
    std::vector<PixelPoint> anchors;  // in order; clamped into the image before use
    int windowSize = 10;
    TraceDirection direction = TraceDirection::IncreasingX;
};

struct TraceResult {
    TraceCode code = TraceCode::Stopped;
    bool outOfMemory = false;  // ended for lack of memory (the code is then Stopped)
    bool searched = false;     // the search began: `path` replaces the previous path
    std::vector<PixelPoint> path;

    // What the stages found, for diagnosis and tests.
    std::vector<PixelPoint> anchors;  // clamped, consecutive duplicates dropped
    int cellSize = 0;
    CostColors colors;
    CostLimit limit;
    std::vector<PixelPoint> nodes;  // anchors, minima, bridges, in node order
};

enum class TraceStage { CostMap, Smoothing, Minima, CellLists, Bridges, SecondCellLists, Search };

// Seams for tests and benchmarks; both may be empty.
struct TraceHooks {
    // Called on the tracing thread as each stage begins (for Smoothing once per pass).
    std::function<void(TraceStage stage, int pass)> onStage;
    // Asked before each large buffer; false makes it fail as if memory ran out.
    std::function<bool(size_t bytes)> allowAllocation;
};

TraceResult TraceCurvePath(const TraceInput& input, const std::atomic<bool>& stop, const TraceHooks& hooks = {});

// The anchors clamped into a width x height image, each dropped that lies on the pixel of the
// one kept before it.
std::vector<PixelPoint> PrepareTraceAnchors(const std::vector<PixelPoint>& anchors, int width, int height);
