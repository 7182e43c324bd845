/*
 * Implements the captured pixel buffer and the pipeline that turns an image and its anchors into a
 * path. TraceCurvePath runs a Tracer over the caller's result and scratch. Run writes the colour
 * cost map into one scratch buffer and smooths it up to K passes against the other. It then takes
 * the map's window minima as nodes after the anchors, adds bridge points between distant nodes,
 * rebuilds the cell lists and searches from the first anchor. Every stage takes the stop flag, and
 * an allocation failure thrown anywhere in Run becomes an empty result marked out of memory.
 */
#include "appcore/tracing/curve_tracer.h"

#include "base/parallel_ranges.h"
#include "appcore/tracing/trace_geometry.h"
#include "appcore/tracing/trace_graph.h"
#include "appcore/tracing/trace_search.h"
#include "base/checked_size.h"
#include "imagelayer/pixel_memory.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

TracePixels::TracePixels(size_t count)
{
    size_t bytes = 0;
    // A byte count past size_t counts as running out of memory, never as a smaller buffer.
    if (!checked::Mul(count, sizeof(uint32_t), bytes)) throw std::bad_alloc();
    memory_ = AllocatePixelMemory(bytes);
    if (!memory_) throw std::bad_alloc();
    count_ = count;
}

TracePixels::TracePixels(const std::vector<uint32_t>& words) : TracePixels(words.size())
{
    std::copy(words.begin(), words.end(), data());
}

// The source keeps count 0 and no version, so a size or version comparison never takes it for a
// filled buffer.
TracePixels::TracePixels(TracePixels&& other) noexcept
    : memory_(std::move(other.memory_)), count_(std::exchange(other.count_, 0)),
      imageVersion_(std::exchange(other.imageVersion_, std::nullopt))
{
}

TracePixels& TracePixels::operator=(TracePixels&& other) noexcept
{
    memory_ = std::move(other.memory_);
    count_ = std::exchange(other.count_, 0);
    imageVersion_ = std::exchange(other.imageVersion_, std::nullopt);
    return *this;
}

// Only the words are copied: the copy reports no image version.
TracePixels TracePixels::Clone() const
{
    TracePixels copy(count_);
    std::copy(data(), data() + count_, copy.data());
    return copy;
}

std::vector<PixelPoint> PrepareTraceAnchors(const std::vector<PixelPoint>& anchors, int width, int height)
{
    std::vector<PixelPoint> kept;
    if (width <= 0 || height <= 0) return kept;
    for (PixelPoint p : anchors) {
        // After a crop, reload or undo an anchor may lie outside the image.
        p.x = std::clamp(p.x, 0, width - 1);
        p.y = std::clamp(p.y, 0, height - 1);
        // Duplicates are compared after clamping and only against the last kept anchor. In a
        // 100-wide image, (120, 5) and (99, 5) both become (99, 5) and one is kept, while A, B, A
        // keeps all three.
        if (kept.empty() || !(kept.back() == p)) kept.push_back(p);
    }
    return kept;
}

namespace {

class Tracer {
public:
    Tracer(const TraceInput& input, const std::atomic<bool>& stop, const TraceHooks& hooks, TraceScratch& scratch,
           TraceResult& result)
        : in_(input), stop_(stop), hooks_(hooks), scratch_(scratch), result_(result)
    {
    }

    TraceCode Run()
    {
        const int w = in_.width, h = in_.height;
        size_t pixelCount = 0;
        // A size mismatch or an overflowing w * h ends the trace before anything is allocated.
        if (w <= 0 || h <= 0 || !checked::Mul(static_cast<size_t>(w), static_cast<size_t>(h), pixelCount) ||
            in_.pixels.size() != pixelCount)
            return Searched(TraceCode::NoConnection);
        result_.anchors = PrepareTraceAnchors(in_.anchors, w, h);
        const std::vector<PixelPoint>& anchors = result_.anchors;
        if (anchors.empty()) return Searched(TraceCode::NoConnection);

        // Cost map straight into the first smoothing buffer.
        Allocate(pixelCount);
        // The scratch pages are reinterpreted as costs; Allocate has made each hold at least
        // pixelCount of them.
        CostValue* front = reinterpret_cast<CostValue*>(scratch_.front.get());
        CostValue* back = reinterpret_cast<CostValue*>(scratch_.back.get());
        result_.colors = ComputeCostColors(in_.pixels.data(), w, anchors, in_.background);
        Stage(TraceStage::CostMap);
        const CostColors colors = result_.colors;
        // Rows are independent, so they run in parallel; each body reports the stop flag, and a
        // false from the loop ends the trace as Stopped.
        if (!StoppableParallelFor(h, stop_, [&](int y) {
                const size_t at = static_cast<size_t>(y) * static_cast<size_t>(w);
                ComputeColorCost(in_.pixels.data() + at, w, colors, front + at);
                return !StopRequested(stop_);
            }))
            return TraceCode::Stopped;

        // K passes; a pass that changes nothing ends them early, as every later pass would leave
        // the map as it is.
        const int k = TraceCellSize(in_.windowSize);
        result_.cellSize = k;
        // The smoother's flags pass the allocation hook first, so a test can fail them like a real
        // allocation.
        Admit(CostSmoother::FlagBytes(w, h));
        // Contrast is the ceiling, since every colour cost is capped at it.
        CostSmoother smoother(front, back, w, h, colors.contrast);
        for (int pass = 0; pass < k; ++pass) {
            Stage(TraceStage::Smoothing, pass);
            bool changed = false;
            if (!smoother.Pass(stop_, changed)) return TraceCode::Stopped;
            if (!changed) break;
        }
        // The buffers swap roles on each pass, so the map may end in either one; the smoother is
        // asked which.
        CostValue* map = smoother.Result();

        const CostLimit limit = ComputeCostLimit(map, w, anchors, colors.contrast);
        result_.limit = limit;
        // From here on a stop reports the thin flag.
        const TraceCode stopped = limit.thin ? TraceCode::ThinLine : TraceCode::Stopped;

        const TraceGrid grid(w, h, k);
        std::vector<PixelPoint>& nodes = result_.nodes;
        // Anchors come first, so node indices below anchors.size() are the anchors, the count the
        // search is given.
        nodes = anchors;
        Stage(TraceStage::Minima);
        // The smoothing buffer not holding the map takes the window minima.
        CostValue* spare = map == front ? back : front;
        Admit(TraceMinimaScratchBytes(grid));
        if (!ExtractTraceNodes(map, grid, limit.limit, stop_, nodes, spare)) return stopped;

        CellLists lists;
        Stage(TraceStage::CellLists);
        if (!BuildCellLists(nodes, grid, 3, stop_, lists)) return stopped;

        std::vector<PixelPoint> bridges;
        Stage(TraceStage::Bridges);
        if (!ConnectTraceNodes(map, grid, limit.limit, nodes, lists, stop_, bridges)) return stopped;
        nodes.insert(nodes.end(), bridges.begin(), bridges.end());
        if (StopRequested(stop_)) return stopped;

        Stage(TraceStage::SecondCellLists);
        // The node list grew by the bridges, so the lists are rebuilt, now spreading each node
        // over 2 cells instead of 3.
        if (!BuildCellLists(nodes, grid, 2, stop_, lists) || StopRequested(stop_)) return stopped;

        Stage(TraceStage::Search);
        result_.searched = true;
        result_.path.assign(1, anchors.front());
        const TraceCode found = SearchTracePath(nodes, static_cast<int>(anchors.size()), grid, lists, in_.direction,
                                                stop_, result_.path);
        if (found != TraceCode::Traced) return found;
        // A path found over a thin line still reports ThinLine.
        return limit.thin ? TraceCode::ThinLine : TraceCode::Traced;
    }

private:
    // Bad input and lone anchors: the search "runs" and finds nothing to join.
    TraceCode Searched(TraceCode code)
    {
        result_.searched = true;
        if (!result_.anchors.empty()) result_.path.assign(1, result_.anchors.front());
        return code;
    }

    void Stage(TraceStage stage, int pass = 0)
    {
        if (hooks_.onStage) hooks_.onStage(stage, pass);
    }

    // Asks the test hook before a large buffer is taken; its refusal is a failed allocation.
    void Admit(size_t bytes)
    {
        // A request of zero bytes never consults the hook.
        if (bytes && hooks_.allowAllocation && !hooks_.allowAllocation(bytes)) throw std::bad_alloc();
    }

    // Both cost buffers of `count` values, reused when the scratch holds them already.
    void Allocate(size_t count)
    {
        size_t bytes = 0;
        if (!checked::Mul(count, sizeof(CostValue), bytes)) throw std::bad_alloc();
        Admit(bytes);
        // The hook is asked even when the buffers are reused; smaller requests reuse larger
        // buffers.
        if (scratch_.front && scratch_.back && scratch_.bytes >= bytes) return;
        // Releasing first means the old and new buffers are never held together.
        scratch_.Release();
        scratch_.front = AllocatePixelMemory(bytes);
        scratch_.back = AllocatePixelMemory(bytes);
        // If either allocation fails, both are released, leaving the scratch empty with bytes 0.
        if (!scratch_.front || !scratch_.back) {
            scratch_.Release();
            throw std::bad_alloc();
        }
        scratch_.bytes = bytes;
    }

    const TraceInput& in_;
    const std::atomic<bool>& stop_;
    const TraceHooks& hooks_;
    TraceScratch& scratch_;
    TraceResult& result_;
};

}  // namespace

TraceResult TraceCurvePath(const TraceInput& input, const std::atomic<bool>& stop, const TraceHooks& hooks,
                           TraceScratch* scratch)
{
    TraceResult result;
    // Without caller scratch, the buffers live in this local one and are freed on return.
    TraceScratch local;
    try {
        result.code = Tracer(input, stop, hooks, scratch ? *scratch : local, result).Run();
    } catch (const std::bad_alloc&) {
        // Partial stage data is discarded: the result is reset, leaving code Stopped and only
        // outOfMemory set.
        result = TraceResult();
        result.outOfMemory = true;
    } catch (const std::length_error&) {
        result = TraceResult();
        result.outOfMemory = true;
    }
    return result;
}
