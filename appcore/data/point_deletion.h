#pragma once
// The three point deletions of the data-set pane on the sets model. The pane asks the question
// (never-show key) and pushes the undo record before calling these; each leaves the selection as
// the pane shows it afterwards.

#include "appcore/data/data_sets.h"

#include <string>

inline constexpr const char* kDeleteSelectedKey = "delsel";
inline constexpr const char* kDeleteAllKey = "delall";
inline constexpr const wchar_t* kDeletePointsCaption = L"Delete selected data:";
inline constexpr const wchar_t* kDeleteAllQuestion = L"Delete all data from the current set?";
inline constexpr const char* kDeleteSelectedUndoName = "clear selected data";
inline constexpr const char* kDeleteAllUndoName = "clear data";
inline constexpr const char* kDeleteLastUndoName = "delete last data point";
inline constexpr const wchar_t* kDeleteAllStatus = L"Current data set emptied";
inline constexpr const wchar_t* kDeleteLastStatus = L"Data point deleted";

// "Delete %i selected data point" + "s" when more than one + "?".
std::wstring DeleteSelectedQuestion(int count);
// "%i data point" + "s" unless exactly one + " deleted".
std::wstring DeletedPointsStatus(int count);

// Removes the selected points of the current set, keeping the others in order; nothing stays
// selected. Returns the number removed.
int DeleteSelectedPoints(DataSets& sets);
// Empties the current set.
void DeleteAllPoints(DataSets& sets);
// Removes the last point of the current set and selects the new last point alone. False, with
// nothing changed, when the set is empty.
bool DeleteLastPoint(DataSets& sets);
