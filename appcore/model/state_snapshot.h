#pragma once
// The document's single undo record. Image actions store an ImageSnapshot; data and axes
// actions of a window store a ViewSnapshot, which is also how a window travels into and out of
// a document file.

#include "appcore/data/view_data.h"
#include "appcore/values/colorref.h"
#include "imagelayer/bitmap.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class SnapshotKind { Image = 0, View = 1 };

struct StateSnapshot {
    StateSnapshot(SnapshotKind kind, const void* owner, std::wstring name)
        : kind(kind), owner(owner), name(std::move(name)) {}
    virtual ~StateSnapshot() = default;

    SnapshotKind kind;
    const void* owner;  // the window that took the record; null for image records
    std::wstring name;  // the action, shown as "Undo <name>"
};

// The document image with its size, background colour and crop offsets at one moment.
struct ImageSnapshot : StateSnapshot {
    ImageSnapshot(std::wstring name, int shiftPoints) : StateSnapshot(SnapshotKind::Image, nullptr, std::move(name)), shiftPoints(shiftPoints) {}

    int shiftPoints;  // 1 when undoing must move the windows' points by the change of offsets
    ImageBitmap image;
    int width = 0;
    int height = 0;
    Colorref bgColor = kWhite;
    int cropW = 0;
    int cropH = 0;
};

// One window's whole state by value. Fields are as a file gives them, so restoring checks them.
struct ViewSnapshot : StateSnapshot {
    // The empty record a document reader fills: name "storage", no owner, no sets, current set
    // -1, 4 and 4 digits, window size 10, markers and transformation zero.
    explicit ViewSnapshot(int connectLines = 0);
    // The state of a live window; windowSize is what its mode panel reads.
    ViewSnapshot(const ViewData& view, int windowSize, const void* owner, std::wstring name);

    // Makes this record the state of a live window, reusing the memory it already holds.
    void Capture(const ViewData& view, int windowSize, const void* owner, std::wstring name);

    // Writes the record into a window's data, clamped so nothing indexes outside markers or sets:
    // axisCount to 0..4; no sets give one empty "data set 1"; a current set outside the sets
    // becomes 0 with nothing selected; missing flags are unselected; a mode outside 0..4, or a
    // picking mode without accepted axes, becomes SetAxes; digits to -1..17. The traced path
    // is emptied and the name counter kept. Returns the window size to show, clamped to the
    // scan window's range.
    int RestoreInto(ViewData& view) const;

    int mode = 0;
    int axisSet = 0;
    AxisMarkers markers;  // axisCount, useSepAxes and all four slots
    AxisTransformation transform;
    int currentSet = -1;
    std::vector<DataSet> sets;
    std::wstring screenFormat;
    std::wstring outputFormat;
    int numsigx = 4;
    int numsigy = 4;
    std::vector<uint8_t> selected;  // one per point of the current set; empty when it has none
    int connect = 0;
    int windowSize = 10;
    std::vector<TracePoint> tracePoints;
};

// Replaces the record in `slot` by one of the window's state. A window record already there
// lends its memory: large sets are copied without fresh pages faulting in at every action.
// Returns the record.
ViewSnapshot& PushViewRecord(std::unique_ptr<StateSnapshot>& slot, const ViewData& view, int windowSize, const void* owner,
                    std::wstring name);

// Highest count of significant digits a format uses.
inline constexpr int kMaxSignificantDigits = 17;
