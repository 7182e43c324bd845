/*
 * Builds the question and status texts for point deletion and performs the three deletions on the
 * current set of a DataSets. Each deletion ends with DeselectAll and then Normalize, and only
 * DeleteLastPoint selects a point afterwards.
 */
#include "appcore/data/point_deletion.h"

#include <algorithm>

std::wstring DeleteSelectedQuestion(int count)
{
    // Only counts above one take the plural, so 0 gives "Delete 0 selected data point?".
    return L"Delete " + std::to_wstring(count) + L" selected data point" + (count > 1 ? L"s" : L"") + L"?";
}

std::wstring DeletedPointsStatus(int count)
{
    // Every count except one is plural, so 0 gives "0 data points deleted".
    return std::to_wstring(count) + L" data point" + (count == 1 ? L"" : L"s") + L" deleted";
}

int DeleteSelectedPoints(DataSets& sets)
{
    std::vector<DataPoint>& points = sets.EditCurrent().points;
    std::vector<DataPoint> kept;
    kept.reserve(points.size());
    int removed = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (sets.IsSelected(static_cast<int>(i)))
            ++removed;
        else
            kept.push_back(points[i]);
    }
    points.swap(kept);
    sets.DeselectAll();
    sets.Normalize();
    return removed;
}

void DeleteAllPoints(DataSets& sets)
{
    sets.EditCurrent().Clear();
    sets.DeselectAll();
    sets.Normalize();
}

bool DeleteLastPoint(DataSets& sets)
{
    if (sets.Current().Count() == 0)
        return false;
    DataSet& set = sets.EditCurrent();
    set.RemoveAt(set.Count() - 1);
    sets.DeselectAll();
    sets.Normalize();
    if (set.Count() > 0)
        sets.Select(set.Count() - 1);
    return true;
}
