#include "appcore/axes/axes_solution.h"
#include "appcore/geometry/view_geometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

AxisMarkers Three(int x0, int y0, int x1, int y1, int x2, int y2, double X0, double Y0, double X1, double Y1, double X2,
                  double Y2)
{
    AxisMarkers m;
    m.axisCount = 3;
    const int px[] = {x0, x1, x2}, py[] = {y0, y1, y2};
    const double vx[] = {X0, X1, X2}, vy[] = {Y0, Y1, Y2};
    for (int i = 0; i < 3; ++i) {
        m.pixX[i] = px[i];
        m.pixY[i] = py[i];
        m.valX[i] = vx[i];
        m.valY[i] = vy[i];
    }
    return m;
}

TEST(AxesSolutionTest, SolverTable)
{
    struct Case {
        const char* what;
        AxisMarkers m;
        bool logX, logY;
        double A1, A2, A3, A4, B1, B2;
        const wchar_t *rightX, *rightY, *upX, *upY, *angle;
    };
    AxisMarkers sep;
    sep.useSepAxes = 1;
    sep.axisCount = 4;
    const int sx[] = {0, 100, 10, 10}, sy[] = {50, 50, 100, 0};
    for (int i = 0; i < 4; ++i) {
        sep.pixX[i] = sx[i];
        sep.pixY[i] = sy[i];
    }
    sep.valX[0] = 1;
    sep.valX[1] = 2;
    sep.valY[2] = 0;
    sep.valY[3] = 5;
    sep.valY[0] = sep.valY[1] = 99;  // never read with separate axes
    sep.valX[2] = sep.valX[3] = 99;

    const Case cases[] = {
        {"right angle", Three(0, 0, 100, 0, 0, 100, 0, 0, 10, 0, 0, 10), false, false, 0.1, 0, 0, 0.1, 0, 0,
         L"d X = 0.1", L"d Y = 0", L"d X = -0", L"d Y = -0.1", L"90 deg"},
        {"separate axes", sep, false, false, 0.01, 0, 0, -0.05, 1, 5, L"d X = 0.01", L"d Y = 0", L"d X = 0",
         L"d Y = 0.05", L"90 deg"},
        {"log X and Y", Three(0, 100, 100, 100, 0, 0, 1, 1, 100, 1, 1, 1000), true, true, std::log(100.0) / 100, 0, 0,
         -std::log(1000.0) / 100, 0, std::log(1000.0), L"d ln(X) = 0.0460517", L"d ln(Y) = 0", L"d ln(X) = 0",
         L"d ln(Y) = 0.0690776", L"90 deg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AxesSolution s = SolveAxes(c.m, c.logX, c.logY);
        ASSERT_TRUE(s.solvable);
        EXPECT_NEAR(s.transform.A1, c.A1, 1e-12);
        EXPECT_NEAR(s.transform.A2, c.A2, 1e-12);
        EXPECT_NEAR(s.transform.A3, c.A3, 1e-12);
        EXPECT_NEAR(s.transform.A4, c.A4, 1e-12);
        EXPECT_NEAR(s.transform.B1, c.B1, 1e-12);
        EXPECT_NEAR(s.transform.B2, c.B2, 1e-12);
        EXPECT_EQ(s.rightX, c.rightX);
        EXPECT_EQ(s.rightY, c.rightY);
        EXPECT_EQ(s.upX, c.upX);
        EXPECT_EQ(s.upY, c.upY);
        EXPECT_EQ(s.angle, c.angle);
        EXPECT_TRUE(AxesAcceptable(s.transform));
    }
}

TEST(AxesSolutionTest, RotatedAxesAngle)
{
    const AxesSolution s = SolveAxes(Three(10, 200, 110, 190, 20, 100, 0, 0, 10, 0, 0, 10), false, false);
    ASSERT_TRUE(s.solvable);
    EXPECT_EQ(s.angle, L"78.58 deg");
}

TEST(AxesSolutionTest, LogAxesConvertBackThroughPixelToGraph)
{
    const AxesSolution s = SolveAxes(Three(0, 100, 100, 100, 0, 0, 1, 1, 100, 1, 1, 1000), true, true);
    double X, Y;
    ASSERT_TRUE(PixelToGraph(s.transform, true, {50, 50}, X, Y));
    EXPECT_NEAR(X, 10, 1e-9);
    EXPECT_NEAR(Y, 31.6228, 1e-4);
}

TEST(AxesSolutionTest, CollinearOrSinglePixelMarkersHaveNoSolution)
{
    for (const AxisMarkers& m : {Three(0, 0, 50, 50, 100, 100, 0, 0, 1, 1, 2, 2), Three(5, 5, 5, 5, 5, 5, 0, 0, 1, 0, 0, 1)}) {
        const AxesSolution s = SolveAxes(m, false, false);
        EXPECT_FALSE(s.solvable);
        EXPECT_TRUE(s.rightX.empty() && s.rightY.empty() && s.upX.empty() && s.upY.empty() && s.angle.empty());
    }
}

TEST(AxesSolutionTest, LogOfZeroOrHugeValuesCannotBeAccepted)
{
    for (double bad : {0.0, -1.0}) {
        const AxesSolution s = SolveAxes(Three(0, 0, 100, 0, 0, 100, bad, 1, 10, 1, 1, 10), true, false);
        ASSERT_TRUE(s.solvable);
        EXPECT_FALSE(AxesAcceptable(s.transform));
        EXPECT_EQ(s.angle.find(L"nan"), std::wstring::npos);
    }
    // Near the top of the double range the differences overflow.
    const AxesSolution huge = SolveAxes(Three(0, 0, 1, 0, 0, 1, -1.7e308, 0, 1.7e308, 0, 0, 1), false, false);
    EXPECT_FALSE(AxesAcceptable(huge.transform));
    AxisTransformation t{1, 0, 0, 1, INFINITY, 0, 0, 0};
    EXPECT_FALSE(AxesAcceptable(t));  // an infinite offset is refused too
}

TEST(AxesSolutionTest, BadlyScaledButAcceptable)
{
    // Tiny value steps over a solvable pixel triangle make A1·A4 − A2·A3 vanish.
    const AxesSolution s = SolveAxes(Three(0, 0, 100, 0, 0, 100, 0, 0, 1e-7, 0, 0, 1e-7), false, false);
    ASSERT_TRUE(s.solvable);
    EXPECT_EQ(s.angle, L"badly scaled");
    EXPECT_TRUE(AxesAcceptable(s.transform));
}

TEST(AxesSolutionTest, DecimalDigitsAndAxisInfo)
{
    EXPECT_EQ(DecimalDigits(0), 1);
    EXPECT_EQ(DecimalDigits(9), 1);
    EXPECT_EQ(DecimalDigits(10), 2);
    EXPECT_EQ(DecimalDigits(1234), 4);
    EXPECT_EQ(DecimalDigits(87), 2);
    struct Case {
        AxisExtent e;  // xmin, xmax, ymin, ymax, nx, ny
        bool logX, logY;
        int digitsX, digitsY;
    };
    const Case cases[] = {
        // Ranges from zero keep the digits of their pixel extents.
        {{0, 10, 0, 10, 0, 0}, false, false, 3, 3},
        {{0, 5, 0, 0, 5, 0}, false, false, 1, 1},
        {{0, 2000, 0, 90, 1234, 87}, false, false, 4, 2},
        {{0, 5e9, 0, 1, INT_MAX, 0}, false, false, 10, 1},
        // 0.025 per pixel needs 14.95, not 14.9; 0.01 year per pixel needs 2005.37.
        {{0, 20, 2000, 2010, 800, 1000}, false, false, 4, 6},
        {{-20, 0, -2010, -2000, 800, 1000}, false, false, 4, 6},
        // Three decades over 900 pixels: a pixel is 0.77% at 1000 (4 digits); at 300 pixels it
        // is 2.3% at 1 and 3 digits do, where the absolute step 0.999/300 would ask for 4.
        {{1, 1000, 0.001, 1, 900, 300}, true, true, 4, 3},
        // 0.03 / 300 rounds just below 1e-4, still one unit of the third digit.
        {{0, 0.03, 0, 1, 300, 0}, false, false, 3, 1},
        // Digits stop at what a double holds.
        {{1e15, 1e15 + 1, 0, 1, 100, 10}, false, false, 17, 2},
        // Nothing to measure a pixel by keeps the extent's digits: an end that is not a number, an
        // empty range, an infinite end, a logarithmic range reaching zero or below.
        {{NAN, 10, 0, NAN, 100, 1000}, false, false, 3, 4},
        {{NAN, NAN, NAN, 1, 100, 1000}, true, true, 3, 4},
        {{5, 5, -2, -2, 100, 1000}, false, false, 3, 4},
        {{5, 5, 1e-3, 1e-3, 100, 1000}, true, true, 3, 4},
        {{1, INFINITY, 0, INFINITY, 100, 1000}, true, false, 3, 4},
        {{0, 1000, -1, 10, 900, 300}, true, true, 3, 3},
        {{-1000, -1, -0.0, 0.0, 900, 300}, true, true, 3, 3},
        // A logarithmic range narrower than a double resolves steps by nothing: every digit.
        {{1e300, std::nextafter(1e300, INFINITY), 1, 1, 100, 1000}, true, false, 17, 4},
    };
    for (const Case& c : cases) {
        int sx = -1, sy = -1;
        SignificantDigits(c.e, c.logX, c.logY, sx, sy);
        EXPECT_EQ(sx, c.digitsX) << c.e.xmin << ".." << c.e.xmax << " over " << c.e.nx;
        EXPECT_EQ(sy, c.digitsY) << c.e.ymin << ".." << c.e.ymax << " over " << c.e.ny;
    }
    // A reversed axis, X from 20 at the left to 0 at the right over 800 pixels, as calibrated;
    // Y from 2000 to 2010 over 500 pixels.
    const AxisMarkers reversed = Three(0, 500, 800, 500, 0, 0, 20, 2000, 0, 2000, 20, 2010);
    int sx = -1, sy = -1;
    SignificantDigits(GetAxisPixelExtent(true, reversed, SolveAxes(reversed, false, false).transform), false, false,
                      sx, sy);
    EXPECT_EQ(sx, 4);
    EXPECT_EQ(sy, 6);

    AxisMarkers m = Three(0, 0, 100, 0, 0, 100, 0, 0, 10, 0, 0, 10);
    const AxesSolution s = SolveAxes(m, false, false);
    const AxisExtent e = GetAxisPixelExtent(true, m, s.transform);
    EXPECT_EQ(AxisInfoText(e, s.transform, 3, 3),
              L"X specified in range: (0, 10)\r\nY specified in range: (0, 10)\r\nNumber of pixels in X-range: 99\r\n"
              L"Number of pixels in Y-range: 99\r\nNumber of significant digits for X: 3\r\n"
              L"Number of significant digits for Y: 3\r\n\r\nGoing one pixel to the right:\r\nd X = 0.1\r\nd Y = 0\r\n"
              L"\r\nGoing one pixel up:\r\nd X = -0\r\nd Y = -0.1\r\n\r\nAngle between axes: 90 deg");
    AxisTransformation flat{1e-9, 0, 0, 1e-9, 0, 0, 1, 0};
    const std::wstring badly = AxisInfoText(e, flat, 3, 3);
    EXPECT_NE(badly.find(L"d ln(X) = 1e-09\r\n"), std::wstring::npos);
    EXPECT_EQ(badly.substr(badly.size() - 23), L"\r\naxes are badly scaled");
}

}  // namespace
