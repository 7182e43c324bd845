#pragma once
// The curve tracer: from the image, the background colour and the anchors the user clicked, a
// path of pixels along the curve from the first anchor to the last. Runs on any thread; its
// loops run on TBB's threads, and it gives the same result on any number of them.

#include "appcore/values/colorref.h"
#include "appcore/image/snap_to_line.h"
#include "appcore/tracing/cost_map.h"
#include "appcore/tracing/trace_types.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "imagelayer/pixel_memory.h"

// The image as the tracer reads it: one 32-bit word per pixel, rows top-down, blue, green and
// red in the three low bytes. Fresh from the kernel, so a capture pays no extra clearing pass.
class TracePixels {
public:
    TracePixels() = default;
    explicit TracePixels(size_t count);  // zeroed; throws std::bad_alloc when memory runs out
    explicit TracePixels(const std::vector<uint32_t>& words);
    // A moved-from buffer is empty: its size and version went with its words.
    TracePixels(TracePixels&& other) noexcept;
    TracePixels& operator=(TracePixels&& other) noexcept;
    TracePixels Clone() const;

    uint32_t* data() { return reinterpret_cast<uint32_t*>(memory_.get()); }
    const uint32_t* data() const { return reinterpret_cast<const uint32_t*>(memory_.get()); }
    size_t size() const { return count_; }

    // The content version of the image the words were read from; none until a read completes.
    std::optional<unsigned> ImageVersion() const { return imageVersion_; }
    void SetImageVersion(std::optional<unsigned> version) { imageVersion_ = version; }

private:
    PixelMemory memory_;
    size_t count_ = 0;
    std::optional<unsigned> imageVersion_;
};

struct TraceInput {
    TracePixels pixels;  // width * height words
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

// Working memory kept between traces of one window: fresh pages cost more than the smoothing.
struct TraceScratch {
    PixelMemory front;
    PixelMemory back;
    size_t bytes = 0;  // size of each
    void Release()
    {
        front.reset();
        back.reset();
        bytes = 0;
    }
};

// `scratch`, when given, lends the two cost buffers (grown as needed) and keeps them afterwards.
TraceResult TraceCurvePath(const TraceInput& input, const std::atomic<bool>& stop, const TraceHooks& hooks = {},
                           TraceScratch* scratch = nullptr);

// The anchors clamped into a width x height image, each dropped that lies on the pixel of the
// one kept before it.
std::vector<PixelPoint> PrepareTraceAnchors(const std::vector<PixelPoint>& anchors, int width, int height);
