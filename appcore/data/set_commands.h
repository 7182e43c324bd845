#pragma once
// The data-set commands of a window as operations on its sets: new, delete, rename, duplicate,
// sort, move to another set and resample. What they ask, store and report goes through the
// host, so the pane shows real dialogs and tests answer from a script. Each returns true when
// the sets changed (the pane then refreshes its lists and the view redraws).

#include "appcore/axes/axis_types.h"
#include "appcore/data/data_sets.h"

#include <string>

class SetCommandHost {
public:
    virtual ~SetCommandHost() = default;
    // Stores the window's state before a change as the undo record `name`.
    virtual void PushUndo(const std::wstring& name) = 0;
    virtual void SetStatus(const std::wstring& text) = 0;
    // A message box; `type` is a message-box style word (appcore/commands/message_box.h).
    virtual int MessageBox(const std::wstring& text, const std::wstring& caption, int type) = 0;
    // A never-show question (OK/Cancel, information icon, default OK) under `key`: IDOK or IDCANCEL.
    virtual int Ask(const std::wstring& question, const std::wstring& caption, const std::wstring& key) = 0;
    virtual void Beep() = 0;
    // The input prompt: true on OK, with the entered text in `text` (which holds the initial text).
    virtual bool AskText(const std::wstring& caption, const std::wstring& prompt, std::wstring& text) = 0;
    // The name dialog: true on OK with the new, non-empty name in `name`.
    virtual bool AskSetName(std::wstring& name) = 0;
    // The target-set dialog: true on OK with a set index, or SetCount() for a new set.
    virtual bool AskTargetSet(const DataSets& sets, int& index) = 0;
    // The command's costly part begins, its questions answered: the host shows it until its
    // next box or the command's end. The undo record is such a part.
    virtual void Working() {}
};

// Enabled states (the pane's visibility is the caller's part).
bool CanDeleteSet(const DataSets& sets);       // more than one set
bool CanSortOrMove(const DataSets& sets);      // the current set holds points
bool CanResample(const DataSets& sets);        // the current set holds more than one point
bool AnySetHoldsPoints(const DataSets& sets);  // some set, current or not, holds points

enum class SortOrder { XAscending, XDescending, YAscending, YDescending };

bool NewSet(DataSets& sets, SetCommandHost& host);
bool DeleteSet(DataSets& sets, SetCommandHost& host);
bool RenameSet(DataSets& sets, SetCommandHost& host);  // no undo record
// A copy that would make the document, whose other sets hold `otherPoints`, hold more points
// than a document file holds is refused before it is made.
bool DuplicateSet(DataSets& sets, SetCommandHost& host, size_t otherPoints = 0);
bool SortSet(DataSets& sets, SortOrder order, SetCommandHost& host);
bool MoveSelectionToSet(DataSets& sets, SetCommandHost& host);
// Resamples the current set with the window's calibration and the "useSpline" setting; a count
// that would make the document, whose other sets hold `otherPoints`, hold more points than a
// document file holds is refused before any point is made.
bool ResampleSet(DataSets& sets, const AxisTransformation& t, bool useSpline, SetCommandHost& host,
                 size_t otherPoints = 0);
