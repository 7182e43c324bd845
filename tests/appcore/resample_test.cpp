/*
 * Checks the natural cubic spline helpers against hand-worked values and a dense solution of their
 * system. It checks ResamplePoints, which spreads the requested number of points evenly in pixels
 * between the lowest and highest X. Y is taken from straight lines or the spline, and each point
 * is snapped to a pixel with its values read back. It covers the question asked when the spline
 * meets repeated X, the refusals with their outcomes, and the parsing of a typed count.
 */
#include "appcore/data/resample.h"
#include "appcore/data/spline.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// X = px, Y = 100 - py.
AxisTransformation Plain()
{
    // A1 scales pixels to X; A4 = -1 with B2 = 100 turns pixel rows upside down into Y.
    AxisTransformation t;
    t.A1 = 1;
    t.A4 = -1;
    t.B2 = 100;
    return t;
}

// Inverts the given transformation to whole pixels. The zero checks keep a zero A1 or A4 from
// dividing; a zero A4 puts every point on pixel row 0.
std::vector<DataPoint> Points(std::initializer_list<std::pair<double, double>> values, const AxisTransformation& t)
{
    std::vector<DataPoint> p;
    for (auto [x, y] : values) {
        // Pixels of the plain transformation; the graph values are what matters here.
        p.emplace_back(static_cast<int>(std::lround((x - t.B1) / (t.A1 ? t.A1 : 1))),
                       static_cast<int>(std::lround(t.A4 ? (y - t.B2) / t.A4 : 0)), x, y);
    }
    return p;
}

// Fails the test if called, for cases that must never ask whether to go on with the spline.
const auto kNeverAsked = [] {
    ADD_FAILURE() << "the spline question was asked";
    return false;
};

}  // namespace

TEST(Spline, SecondDerivativesAndValues)
{
    // The middle second derivative solves 2 (10 + 10) y2 = 6 (3 - 1), giving 12 / 40 = 0.3; the
    // natural ends are 0.
    const std::vector<double> x{0, 10, 20}, y{0, 10, 40};
    const std::vector<double> y2 = SplineSecondDerivatives(x, y);
    ASSERT_EQ(y2.size(), 3u);
    EXPECT_DOUBLE_EQ(y2[0], 0);
    EXPECT_DOUBLE_EQ(y2[1], 0.3);
    EXPECT_DOUBLE_EQ(y2[2], 0);
    // The fourth argument is the knot at the interval's upper end. At X = 5, halfway between 0 and
    // 10, the value is 5 + (0.125 - 0.5) * 0.3 * 100 / 6 = 3.125.
    EXPECT_DOUBLE_EQ(SplineInterpolate(x.data(), y.data(), y2.data(), 1, 5), 3.125);
    EXPECT_DOUBLE_EQ(SplineInterpolate(x.data(), y.data(), y2.data(), 2, 15), 23.125);
    EXPECT_DOUBLE_EQ(SplineInterpolate(x.data(), y.data(), y2.data(), 2, 20), 40);
    // Two points: a straight line.
    const std::vector<double> x2{1, 3}, v2{2, 6};
    // With no inner knot both second derivatives are 0, so X = 2 on the line through (1, 2) and
    // (3, 6) gives 4.
    const std::vector<double> line = SplineSecondDerivatives(x2, v2);
    EXPECT_EQ(line, (std::vector<double>{0, 0}));
    EXPECT_DOUBLE_EQ(SplineInterpolate(x2.data(), v2.data(), line.data(), 1, 2), 4);
}

TEST(Spline, UnevenKnotsGiveTheNaturalSplinesSecondDerivatives)
{
    // Against the tridiagonal system solved as a dense one: for each inner knot i
    // h[i-1] y2[i-1] + 2 (h[i-1] + h[i]) y2[i] + h[i] y2[i+1] = 6 (slope[i] - slope[i-1]),
    // with y2 = 0 at both ends.
    const std::vector<double> x{0, 0.5, 3, 3.7, 8, 9, 14.5}, y{2, -1, 4, 0.5, 3, -2, 6};
    const size_t n = x.size();
    std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0));
    // The end rows are identity rows with right side 0, which sets the natural spline's zero ends.
    a[0][0] = a[n - 1][n - 1] = 1;
    for (size_t i = 1; i + 1 < n; ++i) {
        const double h0 = x[i] - x[i - 1], h1 = x[i + 1] - x[i];
        a[i][i - 1] = h0;
        a[i][i] = 2 * (h0 + h1);
        a[i][i + 1] = h1;
        a[i][n] = 6 * ((y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0);
    }
    // After each column is cleared from every other row, only the diagonal and the right side
    // remain in each row, so y2[i] is their quotient.
    for (size_t c = 0; c < n; ++c) {  // Gauss-Jordan with partial pivoting
        size_t pivot = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
        std::swap(a[c], a[pivot]);
        for (size_t r = 0; r < n; ++r) {
            if (r == c) continue;
            const double factor = a[r][c] / a[c][c];
            for (size_t k = c; k <= n; ++k) a[r][k] -= factor * a[c][k];
        }
    }
    const std::vector<double> y2 = SplineSecondDerivatives(x, y);
    ASSERT_EQ(y2.size(), n);
    for (size_t i = 0; i < n; ++i) EXPECT_NEAR(y2[i], a[i][n] / a[i][i], 1e-10) << i;
}

TEST(Resample, LinearAndSplineThroughPixels)
{
    const AxisTransformation t = Plain();
    // Stored out of order: resampling sorts on X first.
    const std::vector<DataPoint> points = Points({{20, 40}, {0, 0}, {10, 10}}, t);

    // Five points from X 0 to 20 step by 5. At 15 the line from (10, 10) to (20, 40) gives 25,
    // which lies on pixel row 75.
    const ResampleResult linear = ResamplePoints(points, 5, t, false, kNeverAsked);
    ASSERT_EQ(linear.outcome, ResampleOutcome::Done);
    EXPECT_EQ(linear.points, (std::vector<DataPoint>{{0, 100, 0, 0}, {5, 95, 5, 5}, {10, 90, 10, 10},
                                                     {15, 75, 15, 25}, {20, 60, 20, 40}}));

    // Spline values are snapped to pixels and read back: at X = 5 the spline gives 3.125, which
    // rounds to row 97 and so Y 3. At 15, 23.125 becomes row 77 and Y 23.
    const ResampleResult spline = ResamplePoints(points, 5, t, true, kNeverAsked);
    ASSERT_EQ(spline.outcome, ResampleOutcome::Done);
    EXPECT_EQ(spline.points, (std::vector<DataPoint>{{0, 100, 0, 0}, {5, 97, 5, 3}, {10, 90, 10, 10},
                                                     {15, 77, 15, 23}, {20, 60, 20, 40}}));

    // N = 2: the two ends, no question even with the spline and equal X inside.
    const ResampleResult ends = ResamplePoints(Points({{3, 1}, {0, 0}, {3, 2}, {8, 5}}, t), 2, t, true, kNeverAsked);
    ASSERT_EQ(ends.outcome, ResampleOutcome::Done);
    EXPECT_EQ(ends.points, (std::vector<DataPoint>{{0, 100, 0, 0}, {8, 95, 8, 5}}));
}

TEST(Resample, EdgeCases)
{
    const AxisTransformation t = Plain();
    // Collinear points stay on their line with the spline.
    const ResampleResult collinear = ResamplePoints(Points({{0, 0}, {10, 20}, {40, 80}}, t), 5, t, true, kNeverAsked);
    ASSERT_EQ(collinear.outcome, ResampleOutcome::Done);
    for (const DataPoint& p : collinear.points) EXPECT_EQ(p.dy, 2 * p.dx);

    // More points than pixels: pixels are shared and every point is kept.
    const ResampleResult dense = ResamplePoints(Points({{0, 0}, {2, 2}}, t), 9, t, false, kNeverAsked);
    ASSERT_EQ(dense.outcome, ResampleOutcome::Done);
    EXPECT_EQ(dense.points.size(), 9u);
    EXPECT_EQ(dense.points[1].px, 0);  // 0.25 rounds to pixel 0
    EXPECT_EQ(dense.points[2].px, 1);  // 0.5 rounds half up

    // Duplicate X without the spline: the zero-length interval is passed without a question.
    const ResampleResult duplicate = ResamplePoints(Points({{0, 0}, {4, 0}, {4, 8}, {8, 8}}, t), 5, t, false, kNeverAsked);
    ASSERT_EQ(duplicate.outcome, ResampleOutcome::Done);
    EXPECT_EQ(duplicate.points[2].dy, 0);  // x = 4 lies on the first interval's end
    EXPECT_EQ(duplicate.points[3].dy, 8);

    // Logarithmic X from 1 to 100: the middle point lies at 10.
    AxisTransformation logX = t;
    logX.logX = 1;
    // With B1 = 0, pixel p maps to X = exp(A1 p). Spacing in pixels puts the middle point at pixel
    // 50, which is exp(ln 100 / 2) = 10.
    logX.A1 = std::log(100.0) / 100;  // pixel 0 is X = 1, pixel 100 is X = 100
    const ResampleResult log = ResamplePoints({{0, 100, 1, 0}, {100, 100, 100, 0}}, 3, logX, false, kNeverAsked);
    ASSERT_EQ(log.outcome, ResampleOutcome::Done);
    EXPECT_EQ(log.points[1].px, 50);
    EXPECT_NEAR(log.points[1].dx, 10, 1e-12);
}

TEST(Resample, SplineQuestionYesAndNo)
{
    const AxisTransformation t = Plain();
    // The repeated X = 4 with the spline on triggers the question once per call.
    const std::vector<DataPoint> points = Points({{8, 8}, {0, 0}, {4, 0}, {4, 8}}, t);
    int asked = 0;
    const ResampleResult yes = ResamplePoints(points, 5, t, true, [&] { return ++asked, true; });
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(yes.outcome, ResampleOutcome::Done);
    EXPECT_EQ(yes.points.size(), 5u);

    // Declining returns Canceled, and the set still counts as changed: its points come back sorted
    // on X but not resampled.
    const ResampleResult no = ResamplePoints(points, 5, t, true, [&] { return ++asked, false; });
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(no.outcome, ResampleOutcome::Canceled);
    EXPECT_TRUE(ResampleChangesSet(no.outcome));
    ASSERT_EQ(no.points.size(), 4u);  // the old points, sorted on X
    EXPECT_EQ(no.points.front().dx, 0);
    EXPECT_EQ(no.points.back().dx, 8);
}

TEST(Resample, RefusalsAndStops)
{
    const AxisTransformation t = Plain();
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    AxisTransformation logY = t;
    logY.logY = 1;
    AxisTransformation singular = t;
    singular.A4 = 0;
    AxisTransformation tiny = t;
    tiny.A1 = 1e-300;  // every value lands far outside the int pixels
    struct Case {
        std::vector<DataPoint> points;
        int count;
        AxisTransformation t;
        ResampleOutcome outcome;
    };
    // In order: one point; every X equal; a NaN X; an infinite Y; Y = 0 on a logarithmic Y axis; a
    // zero Y scale; a scale putting pixels beyond int; a range whose width overflows a double; a
    // count too large to allocate.
    const Case cases[] = {
        {Points({{0, 0}}, t), 5, t, ResampleOutcome::TooFewPoints},
        {Points({{3, 0}, {3, 5}, {3, 9}}, t), 5, t, ResampleOutcome::AllXEqual},
        {{{0, 0, 0, 0}, {1, 1, nan, 1}}, 5, t, ResampleOutcome::NotANumber},
        {{{0, 0, 0, 0}, {1, 1, 1, inf}}, 5, t, ResampleOutcome::NotANumber},
        {{{0, 0, 0, 1}, {1, 1, 1, 0}}, 5, logY, ResampleOutcome::NotPositiveOnLog},
        {Points({{0, 0}, {10, 10}}, t), 5, singular, ResampleOutcome::BadlyScaled},
        {Points({{0, 0}, {10, 10}}, t), 5, tiny, ResampleOutcome::BadlyScaled},
        {{{0, 0, -1e308, 0}, {1, 1, 1e308, 1}}, 5, t, ResampleOutcome::BadlyScaled},  // the step overflows
        {Points({{0, 0}, {10, 10}}, t), INT_MAX, t, ResampleOutcome::OutOfMemory},
    };
    for (const Case& c : cases) {
        // The spline is on in every case, but none of them reaches the question.
        const ResampleResult r = ResamplePoints(c.points, c.count, c.t, true, kNeverAsked);
        EXPECT_EQ(r.outcome, c.outcome) << static_cast<int>(c.outcome);
        // Outcomes that change the set hand back the old points, sorted; the others hand back
        // nothing.
        if (ResampleChangesSet(r.outcome)) {
            EXPECT_EQ(r.points.size(), c.points.size());  // stopped with the old points sorted
        } else {
            EXPECT_TRUE(r.points.empty());
        }
    }
    // With a sixth argument of 1000 and no question callback, a count of 1000 is refused as
    // OutOfMemory.
    EXPECT_EQ(ResamplePoints(Points({{0, 0}, {10, 10}}, t), 1000, t, false, {}, 1000).outcome,
              ResampleOutcome::OutOfMemory);
    EXPECT_EQ(ResampleErrorText(ResampleOutcome::BadlyScaled), L"The axes are badly scaled, unable to resample");
    EXPECT_EQ(ResampleErrorText(ResampleOutcome::AllXEqual),
              L"All points of the data set have the same X value, unable to resample");
}

TEST(Resample, CountAnswers)
{
    struct Case {
        const wchar_t* text;
        int count;  // 0: refused
    };
    // Leading spaces are skipped and trailing text after the digits is ignored. Leading zeros read
    // as decimal, and counts from 2 up to INT_MAX are accepted. 0x10 and 1e3 are refused, as their
    // leading digits alone would be below 2, and values past INT_MAX are refused.
    const Case cases[] = {
        {L"5", 5}, {L"  7abc", 7}, {L"010", 10}, {L"2147483647", INT_MAX}, {L"2", 2},
        {L"1", 0}, {L"0", 0}, {L"-3", 0}, {L"abc", 0}, {L"", 0}, {L"   ", 0}, {L"0x10", 0},
        {L"1e3", 0}, {L"2147483648", 0}, {L"12345678901234567890", 0},
    };
    for (const Case& c : cases) {
        int count = 0;
        EXPECT_EQ(ParseResampleCount(c.text, count), c.count != 0) << c.text;
        if (c.count) {
            EXPECT_EQ(count, c.count) << c.text;
        }
    }
    int count = 0;
    // A run of 100000 nines is refused as too large rather than read.
    EXPECT_FALSE(ParseResampleCount(std::wstring(100000, L'9'), count));
}
