/*
 * Finds the point nearest a click inside a square radius, selects the points inside a dragged
 * rectangle, and nudges the selection. The click and rectangle selections each come in two forms:
 * the current set's points, whose selection flags live in DataSets, and the trace anchors, which
 * carry their own selected field. One template search and one inside test serve both kinds of
 * point through their px and py members. MoveSelection shifts the selected set points by whole
 * pixels and recomputes their graph values through PixelToGraph.
 */
#include "appcore/data/point_selection.h"

#include "appcore/values/clamped_int.h"
#include "appcore/data/view_data.h"
#include "appcore/geometry/view_geometry.h"

#include <cstdint>

namespace {

template <typename Point>
int NearestIndex(const std::vector<Point>& points, PixelPoint probe, int radius)
{
    const int64_t r = radius;
    int best = -1;
    int64_t bestDistance = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const int64_t dx = int64_t{probe.x} - points[i].px;
        const int64_t dy = int64_t{probe.y} - points[i].py;
        // The test is strict, so radius 5 admits differences from -4 to 4. A radius of 0 or below
        // admits nothing, and the result is -1.
        if (dx <= -r || dx >= r || dy <= -r || dy >= r)
            continue;
        // Both differences are below the radius here, so the squares cannot overflow.
        const int64_t distance = dx * dx + dy * dy;
        // Strict less-than keeps the earlier of two equally distant points.
        if (best < 0 || distance < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}

void Normalise(PixelPoint& start, PixelPoint& end)
{
    // Each axis is swapped on its own, so corners (10, 2) and (4, 8) become (4, 2) and (10, 8).
    if (start.x > end.x)
        std::swap(start.x, end.x);
    if (start.y > end.y)
        std::swap(start.y, end.y);
}

template <typename Point>
bool Inside(const Point& p, PixelPoint start, PixelPoint end)
{
    // Both edges count as inside, unlike the half-open test of PixelWindow.
    return start.x <= p.px && p.px <= end.x && start.y <= p.py && p.py <= end.y;
}

}  // namespace

int NearestPointIndex(const std::vector<DataPoint>& points, PixelPoint probe, int radius)
{
    return NearestIndex(points, probe, radius);
}

int NearestPointIndex(const std::vector<TracePoint>& anchors, PixelPoint probe, int radius)
{
    return NearestIndex(anchors, probe, radius);
}

int SelectNearestPoint(DataSets& sets, PixelPoint probe, int radius, bool keep)
{
    const int index = NearestIndex(sets.Current().points, probe, radius);
    if (index < 0)
        return -1;
    if (!keep)
        sets.DeselectAll();
    sets.Select(index);
    return index;
}

int SelectNearestPoint(std::vector<TracePoint>& anchors, PixelPoint probe, int radius, bool keep)
{
    const int index = NearestIndex(anchors, probe, radius);
    if (index < 0)
        return -1;
    if (!keep)
        for (TracePoint& anchor : anchors)
            anchor.selected = 0;
    anchors[index].selected = 1;
    return index;
}

std::wstring SelectionCountText(int count, const wchar_t* word)
{
    if (count == 0)
        return L"No " + std::wstring(word) + L" points selected";
    if (count == 1)
        return L"Single " + std::wstring(word) + L" point selected";
    return std::to_wstring(count) + L" " + word + L" points selected";
}

std::wstring SelectInRectangle(DataSets& sets, PixelPoint& start, PixelPoint& end, bool keep)
{
    Normalise(start, end);
    if (!keep)
        sets.DeselectAll();
    const std::vector<DataPoint>& points = sets.Current().points;
    // The flags are written directly: this runs over very large sets while the band is dragged.
    std::vector<uint8_t>& flags = sets.EditSelectionFlags();
    // The flags may be shorter than the point list. New entries start unselected, so every point
    // has a flag before any is set.
    flags.resize(points.size(), 0);
    int count = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        // The count covers only the points inside the band; with keep set, earlier selections
        // outside it are not counted.
        if (Inside(points[i], start, end)) {
            flags[i] = 1;
            ++count;
        }
    }
    return SelectionCountText(count, L"data");
}

std::wstring SelectInRectangle(std::vector<TracePoint>& anchors, PixelPoint& start, PixelPoint& end, bool keep)
{
    Normalise(start, end);
    int count = 0;
    for (TracePoint& anchor : anchors) {
        // Clearing and setting in one pass leaves exactly the anchors inside the band selected
        // when keep is off.
        if (!keep)
            anchor.selected = 0;
        if (Inside(anchor, start, end)) {
            anchor.selected = 1;
            ++count;
        }
    }
    return SelectionCountText(count, L"trace");
}

bool CanMoveSelection(int mode, const DataSets& sets, const std::vector<TracePoint>& anchors)
{
    if (mode == TraceCurve) {
        for (const TracePoint& anchor : anchors)
            if (anchor.selected)
                return true;
        return false;
    }
    return sets.HasSelection();
}

MoveSelectionResult MoveSelection(DataSets& sets, int stepX, int stepY, const AxisTransformation& t, bool axisSet)
{
    MoveSelectionResult result;
    if (sets.Current().points.empty())
        return result;
    std::vector<DataPoint>& points = sets.EditCurrent().points;
    for (size_t i = 0; i < points.size(); ++i) {
        if (!sets.IsSelected(static_cast<int>(i)))
            continue;
        DataPoint& p = points[i];
        // The sum is taken in 64 bits before clamping, so a step past the int range cannot wrap.
        p.px = ClampToInt(int64_t{p.px} + stepX);
        p.py = ClampToInt(int64_t{p.py} + stepY);
        PixelToGraph(t, axisSet, PixelPoint{p.px, p.py}, p.dx, p.dy);
        ++result.moved;
    }
    // A set with points but no selection reaches this point, so the two outcomes other than
    // EmptySet are told apart by the count alone.
    if (result.moved == 0) {
        result.outcome = MoveSelectionOutcome::NothingSelected;
        result.status = L"No data points selected";
    } else {
        result.outcome = MoveSelectionOutcome::Moved;
        result.status = result.moved == 1 ? L"Point adjusted" : L"Points adjusted";
    }
    return result;
}
