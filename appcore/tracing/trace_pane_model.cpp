/*
 * Carries out the trace pane's commands on the window's anchor list, which TracePaneModel edits by
 * reference. Each editing command first records an undo snapshot through the host and then changes
 * the anchors. It then asks the host to restart the trace and refill the list, so the drawn path
 * follows the new anchors. SortTracePoints reorders the anchors for a chosen direction.
 * TraceButtonStates works out which buttons are on from the selection, the direction, the path
 * length and whether a worker runs.
 */
#include "appcore/tracing/trace_pane_model.h"

#include <algorithm>
#include <utility>

void SortTracePoints(std::vector<TracePoint>& anchors, TraceDirection direction)
{
    // The helper is a generic lambda, so each case passes its own comparison type and one helper
    // serves all four directions.
    auto by = [&](auto less) { std::stable_sort(anchors.begin(), anchors.end(), less); };
    switch (direction) {
    case TraceDirection::IncreasingX: by([](const TracePoint& a, const TracePoint& b) { return a.px < b.px; }); break;
    case TraceDirection::DecreasingX: by([](const TracePoint& a, const TracePoint& b) { return a.px > b.px; }); break;
    case TraceDirection::IncreasingY: by([](const TracePoint& a, const TracePoint& b) { return a.py < b.py; }); break;
    case TraceDirection::DecreasingY: by([](const TracePoint& a, const TracePoint& b) { return a.py > b.py; }); break;
    case TraceDirection::None: break;
    }
}

TraceButtons TraceButtonStates(const std::vector<TracePoint>& anchors, TraceDirection direction, size_t pathSize,
                               bool workerBusy)
{
    const bool any = std::any_of(anchors.begin(), anchors.end(), [](const TracePoint& p) { return p.selected; });
    // The first and last anchors are tested because moving the top anchor up or the bottom one
    // down is refused, as MoveUp and MoveDown also refuse it.
    const bool first = !anchors.empty() && anchors.front().selected;
    const bool last = !anchors.empty() && anchors.back().selected;
    TraceButtons b;
    // A direction keeps the anchors sorted, so moving them by hand is off.
    if (direction == TraceDirection::None) {
        b.moveUp = any && !first;
        b.moveDown = any && !last;
    }
    b.remove = any;
    // Accept is offered only with a path and no worker running, which is the same test Accept
    // itself makes before doing anything.
    b.accept = pathSize > 0 && !workerBusy;
    b.reset = !anchors.empty();
    return b;
}

std::string DeleteTracePointsName(int count)
{
    return count >= 2 ? "Delete trace points" : "Delete trace point";
}

void TracePaneModel::DirectionChanged(TraceDirection direction)
{
    if (anchors_.size() < 2) return;  // the next start picks the direction up
    SortTracePoints(anchors_, direction);
    host_.RefreshList();
    host_.StartTrace();
}

void TracePaneModel::MoveUp()
{
    if (anchors_.empty() || anchors_.front().selected) return;
    host_.PushUndoSnapshot("Move tracepoint(s) up");
    // Walking down the list from index 1, each selected anchor swaps with the one above it, so a
    // run of selected anchors moves up as a block. For example, with [a,b,c,d] and c, d selected,
    // i=2 gives [a,c,b,d] and then i=3 gives [a,c,d,b].
    for (size_t i = 1; i < anchors_.size(); ++i)
        if (anchors_[i].selected) std::swap(anchors_[i], anchors_[i - 1]);
    host_.StartTrace();
    host_.RefreshList();
}

void TracePaneModel::MoveDown()
{
    if (anchors_.empty() || anchors_.back().selected) return;
    host_.PushUndoSnapshot("Move tracepoint(s) down");
    // Walks from the second-last index towards the front, mirroring MoveUp, so a run of selected
    // anchors shifts down by one as a block.
    for (size_t i = anchors_.size() - 1; i-- > 0;)
        if (anchors_[i].selected) std::swap(anchors_[i], anchors_[i + 1]);
    host_.StartTrace();
    host_.RefreshList();
}

void TracePaneModel::DeleteSelected()
{
    // The selection is counted first, so an empty selection records no undo and the undo name gets
    // its plural for two or more.
    const int count = static_cast<int>(std::count_if(anchors_.begin(), anchors_.end(), [](const TracePoint& p) { return p.selected; }));
    if (count == 0) return;
    host_.PushUndoSnapshot(DeleteTracePointsName(count));
    std::erase_if(anchors_, [](const TracePoint& p) { return p.selected; });
    host_.StartTrace();
    host_.RefreshList();
}

void TracePaneModel::MoveSelected(int dx, int dy, int width, int height)
{
    if (anchors_.empty()) return;
    // The snapshot is taken before anything is known to move; ClearUndo below drops it again when
    // no anchor was selected.
    host_.PushUndoSnapshot("move selected trace point(s)");
    int moved = 0;
    for (TracePoint& p : anchors_) {
        if (!p.selected) continue;
        // An anchor at the edge stays there and still counts as moved.
        p.px = std::clamp(p.px + dx, 0, std::max(0, width - 1));
        // std::max(0, ...) keeps the upper bound from falling below the lower one for an empty
        // image, which std::clamp requires.
        p.py = std::clamp(p.py + dy, 0, std::max(0, height - 1));
        // Keeps the anchor's graph coordinates in step with its new pixel position.
        host_.PixelToGraph({p.px, p.py}, p.X, p.Y);
        ++moved;
    }
    if (moved == 0) {
        host_.Beep();
        host_.SetStatusText("No data points selected");
        host_.ClearUndo();
        return;
    }
    host_.RefreshList();
    host_.SetStatusText(moved == 1 ? "Point adjusted" : "Points adjusted");
    host_.StartTrace();
    host_.Redraw();
}

bool TracePaneModel::Accept(const TracePath& path, bool workerBusy, DataSets& sets)
{
    if (workerBusy || path.empty()) return false;
    host_.PushUndoSnapshot("Accept traced curve");
    // A new set is added only when the current one already holds points, so an empty current set
    // is filled instead of being left empty.
    if (sets.Current().Count() > 0) sets.AddSet();
    std::vector<DataPoint> batch;
    batch.reserve(path.size());
    for (PixelPoint p : path) {
        double X = 0, Y = 0;
        host_.PixelToGraph(p, X, Y);
        // Each point keeps both its pixel and its graph coordinates.
        batch.emplace_back(p.x, p.y, X, Y);
    }
    sets.EditCurrent().AddPoints(batch);  // a pixel already in the set is not added again
    sets.Normalize();
    // The anchors go once their path is stored, so the next trace starts from no anchors.
    anchors_.clear();
    host_.EnterManualPick();
    host_.Redraw();
    host_.SetHelpText("Curve points accepted. Click in the plot to add points to the collection. Use right mouse "
                      "button to select data, Del to delete selected data.");
    return true;
}

void TracePaneModel::Reset()
{
    host_.PushUndoSnapshot("Reset trace");
    anchors_.clear();
    host_.StartTrace();
    host_.RefreshList();
}

void TracePaneModel::SetSelection(const std::vector<bool>& selected)
{
    // Anchors beyond the end of `selected` become unselected, so a shorter list clears the rest.
    for (size_t i = 0; i < anchors_.size(); ++i) anchors_[i].selected = i < selected.size() && selected[i];
}

void TracePaneModel::ClearSelection()
{
    for (TracePoint& p : anchors_) p.selected = 0;
}
