#pragma once
// What the trace pane does with a window's anchors, apart from its widgets: ordering by the
// chosen direction, the button rules, moving, nudging and deleting anchors, accepting the path
// into a data set and starting over. The window is reached through TracePaneHost.

#include "appcore/data/data_sets.h"
#include "appcore/data/trace_point.h"
#include "appcore/tracing/trace_types.h"

#include <string>
#include <vector>

class TracePaneHost {
public:
    virtual ~TracePaneHost() = default;
    // Replaces the document's undo record by one of the window under this name.
    virtual void PushUndoSnapshot(const std::string& name) = 0;
    // Drops the undo record just taken.
    virtual void ClearUndo() = 0;
    virtual void StartTrace() = 0;
    virtual bool PixelToGraph(PixelPoint pixel, double& X, double& Y) const = 0;
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void Beep() = 0;
    // Refills the pane's list from the anchors.
    virtual void RefreshList() = 0;
    virtual void Redraw() = 0;
    // Leaves Trace curve for Manual pick and shows the data-set pane's new points.
    virtual void EnterManualPick() = 0;
    virtual void SetHelpText(const std::string& text) = 0;
};

struct TraceButtons {
    bool moveUp = false;
    bool moveDown = false;
    bool remove = false;
    bool accept = false;
    bool reset = false;
    bool operator==(const TraceButtons&) const = default;
};

// Stable, so anchors with equal keys keep their order. None leaves the order as it is.
void SortTracePoints(std::vector<TracePoint>& anchors, TraceDirection direction);

TraceButtons TraceButtonStates(const std::vector<TracePoint>& anchors, TraceDirection direction, size_t pathSize,
                               bool workerBusy);

// "Delete trace point", with "s" for two or more.
std::string DeleteTracePointsName(int count);

class TracePaneModel {
public:
    TracePaneModel(std::vector<TracePoint>& anchors, TracePaneHost& host) : anchors_(anchors), host_(host) {}

    void DirectionChanged(TraceDirection direction);
    void MoveUp();
    void MoveDown();
    void DeleteSelected();
    // One pixel step of the selected anchors, clamped into a width x height image.
    void MoveSelected(int dx, int dy, int width, int height);
    // Turns the path into points of the current set, or of a new one when the current set holds
    // points already. False (nothing done) while a worker runs or without a path.
    bool Accept(const TracePath& path, bool workerBusy, DataSets& sets);
    void Reset();
    // The list's selection, line i for anchor i.
    void SetSelection(const std::vector<bool>& selected);
    void ClearSelection();

private:
    std::vector<TracePoint>& anchors_;
    TracePaneHost& host_;
};
