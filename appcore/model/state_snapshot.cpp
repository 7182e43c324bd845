/*
 * Copies a window's live data into a ViewSnapshot and writes it back. Capture sets every field;
 * RestoreInto clamps values that may have come from a file. PushViewRecord reuses a view record
 * already in the undo slot and replaces any other kind of record.
 */
#include "appcore/model/state_snapshot.h"

#include "appcore/scanning/scan_window.h"

#include <algorithm>

ViewSnapshot::ViewSnapshot(int connectLines) : StateSnapshot(SnapshotKind::View, nullptr, L"storage"), connect(connectLines) {}

ViewSnapshot::ViewSnapshot(const ViewData& view, int windowSize, const void* owner, std::wstring name)
    : StateSnapshot(SnapshotKind::View, owner, std::wstring())
{
    Capture(view, windowSize, owner, std::move(name));
}

void ViewSnapshot::Capture(const ViewData& view, int windowSize, const void* owner, std::wstring name)
{
    kind = SnapshotKind::View;
    this->owner = owner;
    this->name = std::move(name);
    mode = view.mode;
    axisSet = view.axisSet;
    markers = view.markers;
    transform = view.transform;
    currentSet = view.dataSets.CurrentIndex();
    // Assigning into the existing vector can reuse the memory it already holds.
    sets = view.dataSets.Sets();
    screenFormat = view.screenFormat;
    outputFormat = view.outputFormat;
    numsigx = view.numsigx;
    numsigy = view.numsigy;
    // Selection flags are kept only when the current set has points.
    if (view.dataSets.Current().points.empty())
        selected.clear();
    else
        selected = view.dataSets.SelectionFlags();
    connect = view.connect;
    this->windowSize = windowSize;
    tracePoints = view.tracePoints;
}

int ViewSnapshot::RestoreInto(ViewData& view) const
{
    // Any nonzero value from a file becomes 1.
    view.axisSet = axisSet != 0 ? 1 : 0;
    view.markers = markers;
    view.markers.axisCount = std::clamp(markers.axisCount, 0, 4);
    view.transform = transform;
    const bool known = mode >= CropImage && mode <= ScanForSymbols;
    const bool picking = mode == ManualPick || mode == TraceCurve || mode == ScanForSymbols;
    // For example, ManualPick with axisSet 0 becomes SetAxes; a mode outside CropImage to
    // ScanForSymbols does too.
    view.mode = !known || (picking && !view.axisSet) ? SetAxes : mode;
    view.screenFormat = screenFormat;
    view.outputFormat = outputFormat;
    // -1 is allowed through; anything above kMaxSignificantDigits is cut to it.
    view.numsigx = std::clamp(numsigx, -1, kMaxSignificantDigits);
    view.numsigy = std::clamp(numsigy, -1, kMaxSignificantDigits);
    view.connect = connect;

    // The name counter stays; a current set outside the sets takes no flags.
    const bool currentHeld = currentSet >= 0 && currentSet < static_cast<int>(sets.size());
    // With 3 sets and currentSet 5, the flags passed are empty.
    view.dataSets.Assign(sets, currentSet, currentHeld ? selected : std::vector<uint8_t>());

    view.tracePoints = tracePoints;
    // The traced path is never kept; only the trace points are restored.
    view.tracePath.clear();
    return ClampScanWindow(windowSize);  // legacy records carry any int
}

ViewSnapshot& PushViewRecord(std::unique_ptr<StateSnapshot>& slot, const ViewData& view, int windowSize,
                             const void* owner, std::wstring name)
{
    // Only a view record can be reused; an image record fails the cast.
    if (auto* previous = dynamic_cast<ViewSnapshot*>(slot.get())) {
        previous->Capture(view, windowSize, owner, std::move(name));
        return *previous;
    }
    // The old record, possibly a whole image copy, is freed before the new one allocates.
    slot.reset();
    auto record = std::make_unique<ViewSnapshot>(view, windowSize, owner, std::move(name));
    // The reference is taken before ownership moves into the slot.
    ViewSnapshot& result = *record;
    slot = std::move(record);
    return result;
}
