// The magnifier's arithmetic: columns, picture and frame for a pane and level, and the part of
// the image a cursor shows.

#include "appcore/geometry/zoom_geometry.h"

#include <gtest/gtest.h>

#include <climits>

TEST(ZoomGeometry, ColumnsPictureAndFrameFollowThePaneAndLevel)
{
    struct Case {
        int width, level, columns, bitmap, frameLeft;
    } cases[] = {
        {238, 5, 45, 225, 5},   // 46 cells round down to odd 45
        {238, 11, 19, 209, 13},
        {238, 17, 13, 221, 7},
        {10, 5, 1, 5, 1},       // narrower than 8 + L: still one pixel
        {0, 17, 1, 17, -10},
        {238, 0, 45, 225, 5},   // a level below 1 draws at 5
        {238, -3, 45, 225, 5},
    };
    for (const Case& c : cases) {
        const ZoomGeometry g = ComputeZoomGeometry(c.width, c.width, c.level);
        EXPECT_EQ(g.columns, c.columns) << c.width << " " << c.level;
        EXPECT_EQ(g.rows, c.columns);
        EXPECT_EQ(g.bitmapWidth, c.bitmap);
        EXPECT_EQ(g.frameLeft, c.frameLeft);
        EXPECT_EQ(g.frameWidth, c.bitmap + 4);
        EXPECT_EQ(g.crossX, c.bitmap >> 1);
        // The picture is centred on the frame.
        EXPECT_EQ(g.PictureLeft(), (2 * g.frameLeft + g.frameWidth) / 2 - g.crossX);
    }
}

TEST(ZoomGeometry, HugeLevelsStayDefined)
{
    const ZoomGeometry g = ComputeZoomGeometry(238, 238, INT_MAX);
    EXPECT_EQ(g.columns, 1);
    EXPECT_GT(g.bitmapWidth, 1 << 20);  // no pane and no bitmap can hold it
    EXPECT_LT(g.frameLeft, 0);
}

TEST(ZoomClip, CursorAtTheCornerShiftsTheImageByHalfTheWindow)
{
    const ZoomGeometry g = ComputeZoomGeometry(238, 238, 5);
    const ZoomClip c = SourceClip(g, 0, 0, 300, 200);
    EXPECT_EQ(c.windowLeft, -22);
    EXPECT_EQ(c.srcLeft, 0);
    EXPECT_EQ(c.srcRight, 23);
    EXPECT_EQ(c.dstLeft, 22 * 5);
    EXPECT_EQ(c.dstTop, 22 * 5);
    EXPECT_TRUE(c.Inside(0, 0, g));
    EXPECT_FALSE(c.Inside(23, 0, g));
    EXPECT_TRUE(c.Inside(-22, -22, g));
}

TEST(ZoomClip, FarEdgesTinyImagesAndExtremeCursors)
{
    const ZoomGeometry g = ComputeZoomGeometry(238, 238, 5);
    const ZoomClip right = SourceClip(g, 299, 100, 300, 200);
    EXPECT_EQ(right.srcLeft, 277);
    EXPECT_EQ(right.srcRight, 300);
    EXPECT_EQ(right.dstLeft, 0);

    const ZoomClip tiny = SourceClip(g, 0, 0, 1, 1);
    EXPECT_FALSE(tiny.Empty());
    EXPECT_EQ(tiny.srcRight - tiny.srcLeft, 1);
    EXPECT_EQ(tiny.dstLeft, 110);

    for (int x : {INT_MIN, INT_MAX, -1000, 5000})
        for (int y : {INT_MIN, INT_MAX, 0}) {
            const ZoomClip c = SourceClip(g, x, y, 300, 200);
            if (x == -1000 || x == 5000 || y != 0) {
                EXPECT_TRUE(c.Empty()) << x << " " << y;
            }
        }
    EXPECT_TRUE(SourceClip(g, 5, 5, 0, 0).Empty());
}
