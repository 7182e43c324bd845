/*
 * Tests the window's geometry helpers: the layout of the frame, scroll bars and image area, and
 * the conversion between client and image pixels. They also cover conversion between pixels and
 * graph values through an AxisTransformation, in which X and Y are each a linear form of the pixel
 * plus an offset, exponentiated on a log axis. The remaining tests cover alignment to axis
 * markers, axis extents in pixels, point count texts, and marker shifts that keep graph values.
 */
#include "appcore/geometry/view_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(ViewGeometry, LayoutPlacesFrameBarsAndImageArea)
{
    // A 1000 by 100 image: the horizontal range is 1000 − 356 = 644, and the 100 rows fit in the
    // 256 shown, so there is no vertical range.
    const ViewLayout l = ComputeLayout({0, 0, 400, 300}, -1, 1000, 100);
    EXPECT_EQ(l.frame, (ClientRect{10, 10, 390, 290}));
    EXPECT_EQ(l.horizontalBar, (ClientRect{11, 269, 369, 289}));
    EXPECT_EQ(l.verticalBar, (ClientRect{369, 11, 389, 269}));
    EXPECT_EQ(l.imageOrigin, (PixelPoint{12, 12}));
    EXPECT_EQ(l.shownWidth, 356);
    EXPECT_EQ(l.shownHeight, 256);
    EXPECT_EQ(l.scrollRangeH, 644);
    EXPECT_EQ(l.scrollRangeV, 0);

    const ViewLayout withPanel = ComputeLayout({0, 0, 400, 300}, 50, 10, 10);
    EXPECT_EQ(withPanel.imageOrigin, (PixelPoint{12, 72}));
}

TEST(ViewGeometry, ClientToImageEdges)
{
    const ViewLayout l = ComputeLayout({0, 0, 400, 300}, -1, 100, 50);  // image smaller than the area
    struct Case { PixelPoint client; ScrollPosition scroll; bool inside; PixelPoint pixel; };
    const Case cases[] = {
        {{12, 12}, {}, true, {0, 0}},
        {{111, 61}, {}, true, {99, 49}},
        {{112, 30}, {}, false, {100, 18}},                   // right of the image, still converted
        {{12 + 356, 12}, {}, false, {356, 0}},               // right edge of the area counts as inside, pixel is not
        {{11, 12}, {}, false, {-1, 0}},
        {{20, 20}, {5, 3}, true, {13, 11}},
    };
    // A pixel is the client point minus the image origin plus the scroll; for example, (20, 20)
    // scrolled by (5, 3) gives (8 + 5, 8 + 3) = (13, 11). The result is false outside the 100 by
    // 50 image, but the point is converted anyway.
    for (const Case& c : cases) {
        PixelPoint p = c.client;
        EXPECT_EQ(ClientToImage(l, c.scroll, 100, 50, p), c.inside);
        EXPECT_EQ(p, c.pixel);
        if (c.inside) {
            ImageToClient(l, c.scroll, p);
            EXPECT_EQ(p, c.client);
        }
    }
    PixelPoint edge{12 + 356, 12 + 256};
    // With a 1000 by 1000 image, (368, 268) maps to pixel (356, 256), which lies in the image, so
    // the far edges of the area count as inside.
    EXPECT_TRUE(ClientToImage(ComputeLayout({0, 0, 400, 300}, -1, 1000, 1000), {}, 1000, 1000, edge)) << "both edges of the area are inside";
}

TEST(ViewGeometry, PixelGraphRoundTripOnLinearAndLogAxes)
{
    // The first four numbers are the px term of X, the px term of Y, the py term of X and the py
    // term of Y, so X = 0.5·40 + 10 = 30 and Y = −0.25·80 + 100 = 80.
    AxisTransformation t{0.5, 0.0, 0.0, -0.25, 10.0, 100.0, 0, 0};
    double X, Y;
    EXPECT_FALSE(PixelToGraph(t, false, {3, 4}, X, Y));
    EXPECT_EQ(X, 0); EXPECT_EQ(Y, 0);
    ASSERT_TRUE(PixelToGraph(t, true, {40, 80}, X, Y));
    EXPECT_DOUBLE_EQ(X, 30.0); EXPECT_DOUBLE_EQ(Y, 80.0);
    int px = 0, py = 0;
    ASSERT_TRUE(GraphToPixel(t, X, Y, px, py));
    EXPECT_EQ(px, 40); EXPECT_EQ(py, 80);

    t.logX = 1;
    // On a log X axis the linear value 0.5·2 + 10 = 11 is exponentiated to e^11, and the reverse
    // takes its log back to pixel 2.
    ASSERT_TRUE(PixelToGraph(t, true, {2, 0}, X, Y));
    EXPECT_DOUBLE_EQ(X, std::exp(11.0));
    ASSERT_TRUE(GraphToPixel(t, X, Y, px, py));
    EXPECT_EQ(px, 2);
}

TEST(ViewGeometry, GraphToPixelRefusesWhatHasNoPixel)
{
    int px = 7, py = 7;
    EXPECT_FALSE(GraphToPixel({}, 1, 1, px, py)) << "singular";
    AxisTransformation log{1, 0, 0, 1, 0, 0, 1, 0};
    EXPECT_FALSE(GraphToPixel(log, -5, 1, px, py)) << "log of a negative value";
    EXPECT_FALSE(GraphToPixel(log, 0, 1, px, py));
    AxisTransformation tiny{1e-300, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_FALSE(GraphToPixel(tiny, 1e10, 1, px, py)) << "beyond int";
    EXPECT_FALSE(GraphToPixel({1, 0, 0, 1, 0, 0, 0, 0}, std::numeric_limits<double>::quiet_NaN(), 1, px, py));
    // Each refusal leaves the output pixel untouched.
    EXPECT_EQ(px, 7); EXPECT_EQ(py, 7);
}

TEST(ViewGeometry, AlignToMarkerReference)
{
    AxisMarkers m;
    m.pixX[0] = 10; m.pixY[0] = 20; m.pixX[2] = 100; m.pixY[2] = 200;
    struct Case { int sep, count; PixelPoint in, out; };
    const Case cases[] = {
        {0, 1, {50, 25}, {50, 20}},    // mostly horizontal: y snaps
        {0, 1, {12, 60}, {10, 60}},    // mostly vertical: x snaps
        {0, 1, {15, 25}, {15, 20}},    // tie aligns horizontally
        {1, 3, {150, 205}, {150, 200}},// separate axes with three markers: marker 2
        {1, 2, {250, 205}, {250, 20}}, // with two markers: marker 0
    };
    // The point snaps along its larger offset from the reference marker: (50, 25) lies 40 across
    // and 5 down from (10, 20), so its y becomes 20. With separate axes the reference is marker 2
    // for three markers and marker 0 for two.
    for (const Case& c : cases) {
        m.useSepAxes = c.sep; m.axisCount = c.count;
        PixelPoint p = c.in;
        AlignToMarker(m, p);
        EXPECT_EQ(p, c.out);
    }
}

TEST(ViewGeometry, AxisPixelExtent)
{
    AxisMarkers m;
    m.axisCount = 3;
    m.valX[0] = 0; m.valX[1] = 10; m.valX[2] = 5;
    m.valY[0] = 0; m.valY[1] = 2; m.valY[2] = 4;
    AxisTransformation t{0.1, 0, 0, -0.01, 0, 4, 0, 0};  // 10 px per X unit, 100 px per Y unit
    EXPECT_EQ(GetAxisPixelExtent(false, m, t).nx, 0);
    // X values 0 to 10 span 10 / 0.1 = 100 pixels and Y values 0 to 4 span 4 / 0.01 = 400; with
    // false as the first argument the extent is empty.
    AxisExtent e = GetAxisPixelExtent(true, m, t);
    EXPECT_EQ(e.xmin, 0); EXPECT_EQ(e.xmax, 10); EXPECT_EQ(e.ymax, 4);
    EXPECT_EQ(e.nx, 100);
    EXPECT_EQ(e.ny, 400);
    t.logX = 1;  // ln 0: no finite extent
    e = GetAxisPixelExtent(true, m, t);
    EXPECT_EQ(e.nx, 0);
    EXPECT_EQ(GetAxisPixelExtent(true, m, AxisTransformation{}).nx, 0) << "singular";
}

TEST(ViewGeometry, PointCountTexts)
{
    EXPECT_EQ(PointCountText(0, 1), L"1 point");
    EXPECT_EQ(PointCountText(0, 0), L"0 points");
    EXPECT_EQ(PointCountText(0, 12), L"12 points");
    EXPECT_EQ(PointCountText(2, 12), L"2 of 12 selected");
}

TEST(ViewGeometry, ShiftedMarkersKeepTheirGraphValues)
{
    for (int sep : {0, 1}) {
        AxisMarkers m;
        m.useSepAxes = sep;
        m.axisCount = sep ? 4 : 3;
        const int px[4] = {10, 200, 15, 12}, py[4] = {300, 310, 20, 250};
        for (int i = 0; i < 4; ++i) { m.pixX[i] = px[i]; m.pixY[i] = py[i]; }
        AxisTransformation t{0.5, 0.01, 0.02, -0.25, 0, 0, 0, 1};
        m.valX[0] = 0.5 * 10 + 0.02 * 300 + 3;
        m.valY[sep ? 2 : 0] = std::exp(0.01 * px[sep ? 2 : 0] - 0.25 * py[sep ? 2 : 0] + 80);
        // The shift (7, −4) is subtracted from each marker, so (10, 300) becomes (3, 304). The
        // stored values were made with offsets 3 and 80 while t holds 0 for both, so the checks
        // pass only if ShiftMarkers refits t's offsets from the shifted reference markers.
        ShiftMarkers(m, t, true, 7, -4);
        EXPECT_EQ(m.pixX[0], 3);
        EXPECT_EQ(m.pixY[0], 304);
        double X, Y;
        PixelToGraph(t, true, {m.pixX[0], m.pixY[0]}, X, Y);
        EXPECT_NEAR(X, m.valX[0], 1e-9);
        // The Y reference is marker 2 with separate axes and marker 0 otherwise; the log Y value
        // is checked as a ratio.
        const int r = sep ? 2 : 0;
        PixelToGraph(t, true, {m.pixX[r], m.pixY[r]}, X, Y);
        EXPECT_NEAR(Y / m.valY[r], 1.0, 1e-9);
    }
}
