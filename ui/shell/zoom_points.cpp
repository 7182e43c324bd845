/*
 * Finds the current set's points inside the magnifier window and rebuilds its pixel index only
 * when the sets' revision has changed since the last call.
 */
#include "ui/shell/zoom_points.h"

std::vector<size_t> ZoomPointFinder::Inside(const DataSets& sets, const ZoomClip& clip, const ZoomGeometry& g)
{
    const std::vector<DataPoint>& points = sets.Current().points;
    if (sets.Revision() != revision_) {
        index_.Build(points);
        revision_ = sets.Revision();
    }
    const PixelWindow window{clip.windowLeft, clip.windowTop, clip.windowLeft + g.columns, clip.windowTop + g.rows};
    return index_.Inside(points, window);
}
