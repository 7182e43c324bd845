// Positions and crop offsets at the ends of int, as a document may hold them: every road that
// compares or moves them runs in 64 bits (the test build aborts on a signed overflow) and stops
// at int's limits instead of wrapping.

#include "appcore/axes/axes_solution.h"
#include "appcore/axes/marker_editing.h"
#include "appcore/data/view_data.h"
#include "appcore/model/document_model.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>

namespace {

// Gives the other end of int, so a road can be pushed from one limit across the whole range.
int Opposite(int limit) { return limit == INT_MAX ? INT_MIN : INT_MAX; }

// Every pixel position a window keeps, in one list.
std::vector<int> Positions(const ViewData& d)
{
    std::vector<int> all;
    for (int i = 0; i < d.markers.axisCount; ++i) all.insert(all.end(), {d.markers.pixX[i], d.markers.pixY[i]});
    for (const DataPoint& p : d.dataSets.Sets()[0].points) all.insert(all.end(), {p.px, p.py});
    for (const TracePoint& t : d.tracePoints) all.insert(all.end(), {t.px, t.py});
    for (const PixelPoint& p : d.tracePath) all.insert(all.end(), {p.x, p.y});
    return all;
}

DocumentModel ModelWithCropOffsets(int offset)
{
    DocumentModel model;
    model.SetImage(ImageBitmap::Create(20, 10, 24, false));
    // Both crop offsets start at the limit on a blank 20x10 image, so the crop and reload steps
    // begin at the edge of int.
    model.cropW = model.cropH = offset;
    return model;
}

}  // namespace

TEST(FarCoordinates, EveryRoadStaysInsideIntAtBothLimits)
{
    const struct {
        const char* road;
        std::function<void(int limit)> run;
    } roads[] = {
        {"marker hit test", [](int limit) {
             AxisMarkers m;
             m.axisCount = 1;
             m.pixX[0] = m.pixY[0] = limit;
             // A marker at the limit is hit from its own position with radius 5; -1 means no
             // marker was hit.
             EXPECT_EQ(HitMarker(m, limit, limit, 5), 0);
             // Wrapped, the far end of int lay one pixel away.
             EXPECT_EQ(HitMarker(m, Opposite(limit), Opposite(limit), 5), -1);
             EXPECT_EQ(HitMarker(m, 0, 0, INT_MAX), -1);
         }},
        {"window shift: markers, points, anchors and path", [](int limit) {
             ViewData d;
             d.axisSet = 1;
             d.markers = {3, 0, {limit, limit, limit, 0}, {limit, limit, limit, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
             d.transform = {1, 0, 0, 1, 0, 0, 0, 0};
             d.dataSets.EditSets()[0].points = {{limit, limit, 0, 0}};
             d.tracePoints = {{0, 0, limit, limit, 0}};
             d.tracePath = {{limit, limit}};
             // The shift is subtracted from each position. INT_MAX − INT_MIN would be 2^32−1 and
             // is held at INT_MAX, and a second shift by the limit then brings every position to
             // 0.
             d.ShiftPixelPositions(Opposite(limit), Opposite(limit));
             EXPECT_EQ(Positions(d), std::vector<int>(12, limit)) << "stopped at the limit";
             // The transformation's offsets move with the pixels and must stay finite.
             EXPECT_TRUE(std::isfinite(d.transform.B1) && std::isfinite(d.transform.B2));
             d.ShiftPixelPositions(limit, limit);
             EXPECT_EQ(Positions(d), std::vector<int>(12, 0));
         }},
        {"axes solution", [](int limit) {
             // (limit, limit) is (0, 0); the other end of int is 1 along each axis.
             const int far = Opposite(limit);
             const AxisMarkers m {3, 0, {limit, far, limit, 0}, {limit, limit, far, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
             const AxesSolution s = SolveAxes(m, false, false);
             ASSERT_TRUE(s.solvable);
             const AxisTransformation& t = s.transform;
             // The solved map must send a point 2^32−1 pixels from the origin to exactly 1, within
             // 1e-9.
             EXPECT_NEAR(t.A1 * far + t.A3 * limit + t.B1, 1, 1e-9);
             EXPECT_NEAR(t.A2 * limit + t.A4 * far + t.B2, 1, 1e-9);
             EXPECT_NEAR(t.A1 * limit + t.A3 * limit + t.B1, 0, 1e-9);
         }},
        {"crop and its undo", [](int limit) {
             DocumentModel model = ModelWithCropOffsets(limit);
             PixelShift shift;
             ASSERT_TRUE(model.Crop({5, 3, 10, 5}, false, shift));
             // Cropping at (5,3) adds to the offsets but stops at INT_MAX. Undo still returns
             // cropW to the limit it started from.
             EXPECT_EQ(model.cropW, limit == INT_MAX ? INT_MAX : limit + 5);
             EXPECT_EQ(model.cropH, limit == INT_MAX ? INT_MAX : limit + 3);
             model.UndoImageChange();
             EXPECT_EQ(model.cropW, limit);
         }},
        {"reload and its undo", [](int limit) {
             DocumentModel model = ModelWithCropOffsets(limit);
             const PixelShift shift = model.Reload(ImageBitmap::Create(20, 10, 24, false), false);
             // The reload shift is −limit, and −INT_MIN does not fit in int, so it becomes
             // INT_MAX. Undo reports the original limit as its shift and restores cropW.
             EXPECT_EQ(shift.dx, limit == INT_MIN ? INT_MAX : -limit);
             EXPECT_EQ(shift.dy, shift.dx);
             EXPECT_EQ(model.cropW, 0);
             const DocumentModel::UndoOutcome undone = model.UndoImageChange();
             EXPECT_EQ(undone.shift.dx, limit);
             EXPECT_EQ(model.cropW, limit);
         }},
    };
    for (const auto& road : roads)
        for (int limit : {INT_MIN, INT_MAX}) {
            // Labels any failure with the road and the limit it ran at.
            SCOPED_TRACE(std::string(road.road) + " at " + std::to_string(limit));
            road.run(limit);
        }
}
