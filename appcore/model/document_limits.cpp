/*
 * Checks a document's windows against what one document file may hold, and builds the refusal
 * texts for a save, for a new window and for commands that would add points. DocumentBeyondLimits
 * tests in a fixed order: window count, total points, set count, longest set name, then total name
 * length. It returns the first failing test as a full sentence built by CannotSave, or an empty
 * string when everything fits. Every count in a message goes through Grouped.
 */
#include "appcore/model/document_limits.h"

#include "appcore/model/state_snapshot.h"

#include <algorithm>

namespace {

// 1234567 as "1,234,567", as the boxes give counts.
std::wstring Grouped(size_t n)
{
    std::wstring digits = std::to_wstring(n);
    // Commas go in from the right, every third digit. For 1234567: at=7 inserts before index 4,
    // giving "1234,567"; at=4 inserts before index 1, giving "1,234,567"; at=1 stops. 999 gets no
    // comma.
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, L',');
    return digits;
}

std::wstring CannotSave(const std::wstring& reason, const std::wstring& remedy)
{
    // Reason and remedy come without end punctuation; the full stops are added here.
    return L"Cannot save the document: " + reason + L". Nothing was written; " + remedy + L".";
}

}  // namespace

size_t DocumentPoints(const std::vector<const ViewSnapshot*>& views)
{
    size_t points = 0;
    // Every pointer in `views` is dereferenced, so none may be null.
    for (const ViewSnapshot* view : views)
        for (const DataSet& set : view->sets) points += set.points.size();
    return points;
}

std::wstring DocumentBeyondLimits(const std::vector<const ViewSnapshot*>& views)
{
    if (views.size() > kMaxDocumentViews)
        return CannotSave(L"it has " + Grouped(views.size()) + L" windows, more than the " + Grouped(kMaxDocumentViews) +
                              L" a document file holds",
                          L"close some windows and save again");
    // Points are counted only after the window count passes, and before any name is looked at.
    // Only the first limit exceeded is reported.
    const size_t points = DocumentPoints(views);
    if (points > kMostDocumentPoints)
        return CannotSave(L"its windows hold " + Grouped(points) + L" data points together, more than the " +
                              Grouped(kMostDocumentPoints) + L" a document file holds",
                          L"the data sets can still be saved as text");
    // Lengths are counted in wchar_t units, which is what size() gives for the names.
    size_t sets = 0, names = 0, longest = 0;
    for (const ViewSnapshot* view : views)
        for (const DataSet& set : view->sets) {
            ++sets;
            names += set.name.size();
            longest = std::max(longest, set.name.size());
        }
    if (sets > kMostDocumentSets)
        return CannotSave(L"its windows hold " + Grouped(sets) + L" data sets together, more than the " +
                              Grouped(kMostDocumentSets) + L" a document file holds",
                          L"delete some sets and save again");
    // The single longest name is tested before the total, so one oversized name gets its own
    // message even when the total is also exceeded.
    if (longest > kMostSetNameLength)
        return CannotSave(L"a data set's name is longer than " + Grouped(kMostSetNameLength) + L" characters",
                          L"rename the set and save again");
    if (names > kMostDocumentNameLength)
        return CannotSave(L"the names of its data sets hold more than " + Grouped(kMostDocumentNameLength) +
                              L" characters together",
                          L"shorten some names and save again");
    // Empty means the views fit and the save may go on.
    return {};
}

std::wstring TooManyWindowsText()
{
    return L"The document has " + Grouped(kMaxDocumentViews) +
           L" windows, the most a document file holds. Close a window to open another.";
}

std::wstring TooManyPointsText(size_t points)
{
    return L"The document would hold " + Grouped(points) + L" data points, more than the " +
           Grouped(kMostDocumentPoints) + L" a document file holds.";
}
