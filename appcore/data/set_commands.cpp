/*
 * Runs the data-set commands on a DataSets model and reaches the user only through SetCommandHost:
 * boxes, questions, status text, beeps and undo records. A refused or canceled command returns
 * false before changing the sets. Every command except RenameSet pushes its undo record before its
 * first change. RefusedBeyondDocumentPoints guards the commands that add points against the
 * document's point limit. Resampling is handed to ResamplePoints, and only the outcomes that
 * ResampleChangesSet accepts are applied.
 */
#include "appcore/data/set_commands.h"

#include "appcore/commands/message_box.h"
#include "appcore/data/resample.h"
#include "appcore/model/document_limits.h"

#include <algorithm>
#include <cwctype>

namespace {

bool EqualIgnoringCase(const std::wstring& a, const std::wstring& b)
{
    // The lengths must match first because the comparison runs per wchar_t, lowering one character
    // at a time.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
           });
}

// The first "data set <n>" from the counter on that no set bears; the counter stays.
std::wstring FreeSetName(const DataSets& sets)
{
    // Names are tried upward from the counter. The loop ends because a finite number of sets can
    // block only finitely many names.
    for (int n = sets.NameCounter();; ++n) {
        const std::wstring name = DataSetName(n);
        if (std::none_of(sets.Sets().begin(), sets.Sets().end(),
                         [&](const DataSet& s) { return EqualIgnoringCase(s.name, name); }))
            return name;
    }
}

// Removes the selected points of the current set; returns how many.
int RemoveSelected(DataSets& sets)
{
    std::vector<DataPoint>& points = sets.EditCurrent().points;
    int removed = 0;
    size_t kept = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (sets.IsSelected(static_cast<int>(i))) {
            ++removed;
            continue;
        }
        // Compacts in place: the kept points shift down in their original order, and the tail is
        // cut after the loop.
        points[kept++] = points[i];
    }
    points.resize(kept);
    sets.Normalize();
    sets.DeselectAll();
    return removed;
}

}  // namespace

bool CanDeleteSet(const DataSets& sets) { return sets.SetCount() > 1; }
bool CanSortOrMove(const DataSets& sets) { return sets.Current().Count() > 0; }
// Resampling needs two points, matching the check at the start of ResampleSet.
bool CanResample(const DataSets& sets) { return sets.Current().Count() > 1; }

bool AnySetHoldsPoints(const DataSets& sets)
{
    return std::any_of(sets.Sets().begin(), sets.Sets().end(), [](const DataSet& s) { return s.Count() > 0; });
}

namespace {

// A command that would make the document hold `points` points, more than a document file holds,
// is refused with a box before it makes any.
bool RefusedBeyondDocumentPoints(size_t points, SetCommandHost& host)
{
    // A total of exactly kMostDocumentPoints is still allowed.
    if (points <= kMostDocumentPoints) return false;
    host.MessageBox(TooManyPointsText(points), L"Error:", MB_OK | MB_ICONERROR);
    host.SetStatus(kTooManyPointsStatus);
    return true;
}

}  // namespace

bool NewSet(DataSets& sets, SetCommandHost& host)
{
    host.PushUndo(L"new set");
    sets.AddSet();
    host.SetStatus(L"Data set created");
    return true;
}

bool DeleteSet(DataSets& sets, SetCommandHost& host)
{
    if (sets.SetCount() <= 1) {
        host.MessageBox(L"At least a single data set should remain. Choose Clear All to empty the current data set. "
                        L"Unable to delete the current data set.",
                        L"Delete data set:", MB_OK | MB_ICONERROR);
        host.SetStatus(L"Cannot delete last data set");
        return false;
    }
    // An empty set is deleted without asking.
    if (sets.Current().Count() > 0) {
        // The name goes in as text: a '%' in it is no format.
        const std::wstring question = L"Are you sure you want to delete \"" + sets.Current().name + L"\"?";
        // Any answer other than IDOK cancels, before an undo record is pushed.
        if (host.Ask(question, L"Delete data set:", L"delset") != IDOK) {
            host.SetStatus(L"Delete canceled");
            return false;
        }
    }
    host.SetStatus(L"Data set deleted");
    host.PushUndo(L"delete data set");
    const int deleted = sets.CurrentIndex();
    std::vector<DataSet>& all = sets.EditSets();
    all.erase(all.begin() + deleted);
    // The set before the deleted one becomes current: deleting index 2 makes index 1 current, and
    // deleting index 0 makes the new first set current.
    sets.SetCurrent(deleted > 0 ? deleted - 1 : 0);
    return true;
}

bool RenameSet(DataSets& sets, SetCommandHost& host)
{
    std::wstring name = sets.Current().name;
    if (!host.AskSetName(name) || name.empty()) return false;
    sets.EditCurrent().name = name;
    host.SetStatus(L"Data set renamed");
    return true;
}

bool DuplicateSet(DataSets& sets, SetCommandHost& host, size_t otherPoints)
{
    // The total counts otherPoints plus the current set's points twice, once for the set and once
    // for its copy.
    if (RefusedBeyondDocumentPoints(otherPoints + 2 * sets.Current().points.size(), host)) return false;
    host.PushUndo(L"duplicate set");
    // The counter's number is used up although the copy takes another name.
    DataSet copy(sets.TakeNameNumber());
    copy.name = sets.Current().name + L" copy";
    copy.points = sets.Current().points;
    sets.EditSets().push_back(std::move(copy));
    // The copy goes last and becomes the current set.
    sets.SetCurrent(sets.SetCount() - 1);
    host.SetStatus(L"Duplicate data set created");
    return true;
}

bool SortSet(DataSets& sets, SortOrder order, SetCommandHost& host)
{
    static constexpr struct {
        PointOrdering ordering;
        const wchar_t* status;
    } kOrders[] = {
        {CompareXAscending, L"Data sorted on incrementing X"},
        {CompareXDescending, L"Data sorted on decrementing X"},
        {CompareYAscending, L"Data sorted on incrementing Y"},
        {CompareYDescending, L"Data sorted on decrementing Y"},
    };
    // The table is indexed by the enum value, so its rows must stay in the order of SortOrder's
    // values.
    const auto& o = kOrders[static_cast<int>(order)];
    host.PushUndo(L"sort");
    SortPoints(sets.EditCurrent(), o.ordering);
    sets.DeselectAll();
    host.SetStatus(o.status);
    return true;
}

bool MoveSelectionToSet(DataSets& sets, SetCommandHost& host)
{
    if (!sets.HasSelection()) {
        host.MessageBox(L"No data points are selected. Please select data and try again...", L"Move data:",
                        MB_OK | MB_ICONERROR);
        host.SetStatus(L"Unable to move: no data selected");
        return false;
    }
    int target = sets.CurrentIndex();
    // The dialog may answer SetCount, one past the last set, which means a new set.
    if (!host.AskTargetSet(sets, target) || target < 0 || target > sets.SetCount()) {
        host.SetStatus(L"Move data was canceled by user");
        return false;
    }
    if (target == sets.CurrentIndex()) {
        // The previous command's undo record stays.
        host.Beep();
        host.SetStatus(L"Cannot move data to the same set");
        return false;
    }
    host.PushUndo(L"move data points");
    // The new set's name comes from FreeSetName, which leaves the counter unchanged.
    if (target == sets.SetCount()) {
        DataSet fresh;
        fresh.name = FreeSetName(sets);
        sets.EditSets().push_back(std::move(fresh));
    }
    // A point whose pixel the target already holds stays out of it, but counts as moved.
    const std::vector<DataPoint>& points = sets.Current().points;
    std::vector<DataPoint> moving;
    for (size_t i = 0; i < points.size(); ++i)
        if (sets.IsSelected(static_cast<int>(i))) moving.push_back(points[i]);
    // The reference is taken after any push_back, which could have moved the sets.
    DataSet& destination = sets.EditSets()[static_cast<size_t>(target)];
    destination.AddPoints(moving);
    // The name is copied for the status text before the source set is compacted.
    const std::wstring targetName = destination.name;
    // RemoveSelected works on the current set, which is still the source set.
    const int moved = RemoveSelected(sets);
    host.SetStatus(std::to_wstring(moved) + L" data points moved to set \"" + targetName + L"\"");
    return true;
}

bool ResampleSet(DataSets& sets, const AxisTransformation& t, bool useSpline, SetCommandHost& host, size_t otherPoints)
{
    if (sets.Current().Count() < 2) return false;
    // The current point count is offered as the default answer.
    std::wstring answer = std::to_wstring(sets.Current().Count());
    if (!host.AskText(kResampleCaption, kResamplePrompt, answer)) return false;
    int count = 0;
    if (!ParseResampleCount(answer, count)) {
        host.MessageBox(kInvalidPointCountText, L"Error:", MB_OK | MB_ICONERROR);
        host.SetStatus(kInvalidPointCountStatus);
        return false;
    }
    // The limit is checked against otherPoints plus the new count before any work begins.
    if (RefusedBeyondDocumentPoints(otherPoints + static_cast<size_t>(count), host)) return false;
    host.Working();
    const ResampleResult result = ResamplePoints(sets.Current().points, count, t, useSpline, [&host] {
        const bool yes = host.MessageBox(kSplineEqualXQuestion, L"Warning:", MB_YESNO | MB_ICONINFORMATION) == IDYES;
        // Working is shown again after the box closes, because the resampling continues.
        host.Working();
        return yes;
    });
    // Refusals and TooFewPoints change nothing and push no undo record. TooFewPoints has no error
    // text, so no box is shown.
    if (!ResampleChangesSet(result.outcome)) {
        const std::wstring error = ResampleErrorText(result.outcome);
        if (!error.empty()) host.MessageBox(error, L"Error:", MB_OK | MB_ICONERROR);
        return false;
    }
    // The undo record comes before the replacement. For Canceled and BadlyScaled, the replacement
    // is the old points sorted on X.
    host.PushUndo(kResampleUndoName);
    sets.EditCurrent().points = result.points;
    sets.Normalize();
    sets.DeselectAll();
    // BadlyScaled still returns true because the set was changed, and its error box follows the
    // change.
    if (result.outcome == ResampleOutcome::Done) host.SetStatus(kResampleDoneStatus);
    else if (result.outcome == ResampleOutcome::Canceled) host.SetStatus(kResampleCanceledStatus);
    else host.MessageBox(ResampleErrorText(result.outcome), L"Error:", MB_OK | MB_ICONERROR);
    return true;
}
