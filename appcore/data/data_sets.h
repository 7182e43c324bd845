#pragma once
// A window's data sets as its data-set pane keeps them: the sets in list order, the current set,
// and which points of the current set are selected (the selection belongs to the list, not to
// the points).

#include "appcore/axes/axis_types.h"
#include "appcore/data/data_set.h"

#include <cstdint>
#include <vector>

class DataSets {
public:
    // One empty "data set 1"; the next new set tries number 2.
    DataSets();

    int SetCount() const { return static_cast<int>(sets.size()); }
    DataSet& Current() { return sets[currentSet]; }
    const DataSet& Current() const { return sets[currentSet]; }

    // Makes `index` current (ignored outside the sets); nothing is selected afterwards.
    void SetCurrent(int index);

    // Selection of the current set's points; indexes outside the set read false and are ignored.
    bool IsSelected(int index) const;
    void Select(int index, bool on = true);
    void DeselectAll();
    int SelectedCount() const;
    bool HasSelection() const;

    // Adds to the current set (an occupied pixel finds the point there) and makes that point
    // the only selected one. Returns its index.
    int AddPoint(int px, int py, double dx, double dy);
    // The same for every point of `batch` with one pass over the set and one resize of the
    // selection: afterwards the last point's is the only one selected. Returns its index, or -1
    // (nothing changed) for an empty batch.
    int AddPoints(const std::vector<DataPoint>& batch);
    // Appends an empty set named after the first free "data set <nameCounter>" (case ignored)
    // and makes it current. Returns its index.
    int AddSet();

    // Graph values of every point of every set from its pixel.
    void RecalculateValues(const AxisTransformation& t);
    // Moves every point of every set by -(dx, dy).
    void ShiftAllPoints(int dx, int dy);

    // Restores the invariants after the fields were written directly: at least one set, a valid
    // current set, one flag per point of the current set (missing flags unselected).
    void Normalize();

    bool operator==(const DataSets&) const = default;

    // Invariants: at least one set; 0 <= currentSet < SetCount(); selected.size() equals the
    // current set's point count. Code that edits the fields directly calls Normalize().
    std::vector<DataSet> sets;
    int currentSet = 0;
    std::vector<uint8_t> selected;
    int nameCounter = 2;

private:
    void SelectOnly(int index);
};
