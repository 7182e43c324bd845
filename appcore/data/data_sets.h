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
    // A copy or a move is a content of its own: it takes a new revision, and so does whatever
    // a move or an assignment left behind.
    DataSets(const DataSets& other);
    DataSets(DataSets&& other) noexcept;
    DataSets& operator=(const DataSets& other);
    DataSets& operator=(DataSets&& other) noexcept;

    // Content only: two equal contents may carry different revisions.
    bool operator==(const DataSets& other) const;

    // Changes with every change of the sets, of a point or of the current set, and never comes
    // back: no two contents of any DataSets in the process share one. The selection flags are
    // not counted. Whatever is derived from the points may be kept while it stays the same.
    uint64_t Revision() const { return revision_; }

    const std::vector<DataSet>& Sets() const { return sets_; }
    int SetCount() const { return static_cast<int>(sets_.size()); }
    int CurrentIndex() const { return currentSet_; }
    const DataSet& Current() const { return sets_[static_cast<size_t>(currentSet_)]; }

    // The only roads to write the sets or the points: each call takes a new revision first. Take
    // the reference again for each edit; one kept across events would write unseen. Code that
    // adds or removes sets or points through them calls Normalize() afterwards.
    std::vector<DataSet>& EditSets();
    DataSet& EditCurrent();

    // Makes `index` current (ignored outside the sets); nothing is selected afterwards.
    void SetCurrent(int index);
    // Replaces the sets, the current set and its flags at once (an undo, a document), then
    // normalizes. The name counter stays.
    void Assign(std::vector<DataSet> sets, int current, std::vector<uint8_t> selected);

    // Selection of the current set's points; indexes outside the set read false and are ignored.
    bool IsSelected(int index) const;
    void Select(int index, bool on = true);
    void DeselectAll();
    int SelectedCount() const;
    bool HasSelection() const;
    // One flag per point of the current set. Written directly where a million flags change at
    // once; their count stays the point count.
    const std::vector<uint8_t>& SelectionFlags() const { return selected_; }
    std::vector<uint8_t>& EditSelectionFlags() { return selected_; }

    // The number the next new set's name tries.
    int NameCounter() const { return nameCounter_; }
    // Uses up the counter's number (a copied set takes it although it is named otherwise).
    int TakeNameNumber() { return nameCounter_++; }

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

    // Restores the invariants after an edit through EditSets or EditCurrent: at least one set, a
    // valid current set, one flag per point of the current set (missing flags unselected).
    void Normalize();

private:
    void SelectOnly(int index);
    void Renew() { revision_ = NewRevision(); }
    static uint64_t NewRevision();

    // Invariants: at least one set; 0 <= currentSet_ < SetCount(); selected_.size() equals the
    // current set's point count.
    std::vector<DataSet> sets_;
    int currentSet_ = 0;
    std::vector<uint8_t> selected_;
    int nameCounter_ = 2;
    uint64_t revision_ = NewRevision();
};
