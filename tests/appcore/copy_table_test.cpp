#include "appcore/data/copy_table.h"
#include "tests/support/scoped_locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

DataSet Set(const wchar_t* name, std::initializer_list<std::pair<double, double>> values)
{
    DataSet s;
    s.name = name;
    for (auto [x, y] : values) s.points.emplace_back(0, 0, x, y);
    return s;
}

TableResult Compute(const std::vector<DataSet>& sets, TableSpec spec, int logX = 0, int logY = 0)
{
    return ComputeTable(MakeTableSource(sets, logX, logY), spec);
}

bool Empty(double v) { return std::isnan(v); }

}  // namespace

TEST(CopyTable, DefaultGridOverTwoSets)
{
    // Stored out of order: the source sorts each set on x.
    const std::vector<DataSet> sets{Set(L"a", {{10, 10}, {0, 0}}), Set(L"b", {{5, 50}, {20, 20}})};
    const TableSource source = MakeTableSource(sets, 0, 0);
    EXPECT_EQ(source.names, (std::vector<std::wstring>{L"a", L"b"}));
    EXPECT_EQ(source.minX, 0);
    EXPECT_EQ(source.maxX, 20);

    const TableResult plain = ComputeTable(source, {});
    ASSERT_TRUE(plain.refusal.empty());
    ASSERT_EQ(plain.table.size(), 3u);
    const std::vector<double>& x = plain.table[0];
    ASSERT_EQ(x.size(), 25u);
    EXPECT_DOUBLE_EQ(x.front(), 2e-11);
    EXPECT_DOUBLE_EQ(x.back(), 20 - 2e-11);
    for (size_t r = 0; r < 25; ++r) {
        EXPECT_EQ(Empty(plain.table[1][r]), x[r] > 10) << r;
        EXPECT_EQ(Empty(plain.table[2][r]), x[r] < 5) << r;
        if (!Empty(plain.table[1][r])) {
            EXPECT_NEAR(plain.table[1][r], x[r], 1e-9);
        }
        if (!Empty(plain.table[2][r])) {
            EXPECT_NEAR(plain.table[2][r], 60 - 2 * x[r], 1e-9);
        }
    }
    EXPECT_EQ(GetCurveCount(plain.table), 2);
    std::vector<double> xs{1}, ys{2};
    GetCurve(plain.table, 0, xs, ys);
    EXPECT_EQ(xs.size(), 13u);  // the rows up to x = 10
    EXPECT_EQ(xs.size(), ys.size());
    GetCurve(plain.table, 5, xs, ys);
    EXPECT_TRUE(xs.empty() && ys.empty());

    TableSpec extrapolate;
    extrapolate.extrapolate = true;
    const TableResult filled = ComputeTable(source, extrapolate);
    for (size_t r = 0; r < 25; ++r) {
        EXPECT_NEAR(filled.table[1][r], x[r], 1e-9);
        EXPECT_NEAR(filled.table[2][r], 60 - 2 * x[r], 1e-9);
    }
    GetCurve(filled.table, 1, xs, ys);
    EXPECT_EQ(xs.size(), 25u);
}

TEST(CopyTable, RangeCountAndRefusals)
{
    const std::vector<DataSet> sets{Set(L"a", {{1, 1}, {10, 10}})};
    struct Case {
        TableSpec spec;
        int logX;
        const wchar_t* refusal;  // empty: made
        size_t rows;
        double first, last;
    };
    const Case cases[] = {
        {{L"5", L"1", L""}, 0, L"", 25, 1, 5},  // exchanged
        {{L" 2abc", L"", L"3"}, 0, L"", 3, 2, 10 - 9e-12},
        {{L"", L"", L"0x10"}, 0, L"Invalid number of points: value must be 2 or more", 0, 0, 0},  // "%d" reads 0
        {{L"4", L"4", L"2"}, 0, L"", 2, 4, 4},
        {{L"", L"", L"1"}, 0, L"Invalid number of points: value must be 2 or more", 0, 0, 0},
        {{L"", L"", L"-3"}, 0, L"Invalid number of points: value must be 2 or more", 0, 0, 0},
        {{L"", L"", L"abc"}, 0, L"Invalid number of points: expected integer value", 0, 0, 0},
        {{L"", L"", L" "}, 0, L"Invalid number of points: expected integer value", 0, 0, 0},
        {{L"", L"", L"100001"}, 0, L"Invalid number of points: value too large", 0, 0, 0},
        {{L"", L"", L"1000000000000"}, 0, L"Invalid number of points: value too large", 0, 0, 0},
        {{L"", L"", L"99999999999999999999999"}, 0, L"Invalid number of points: value too large", 0, 0, 0},
        {{L"", L"", L"-99999999999999999999999"}, 0, L"Invalid number of points: value must be 2 or more", 0, 0, 0},
        {{L"x", L"", L""}, 0, L"Invalid minimum x: expected real value", 0, 0, 0},
        {{L"1e309", L"", L""}, 0, L"Invalid minimum x: expected real value", 0, 0, 0},
        {{L"", L"nan", L""}, 0, L"Invalid maximum x: expected real value", 0, 0, 0},
        {{L"0", L"", L""}, 1, L"Invalid minimum x: value must be positive", 0, 0, 0},
        {{L"", L"-2", L""}, 1, L"Invalid maximum x: value must be positive", 0, 0, 0},
        {{L"1", L"100", L"3"}, 1, L"", 3, 1, 100},
    };
    for (const Case& c : cases) {
        const TableResult r = Compute(sets, c.spec, c.logX);
        EXPECT_EQ(r.refusal, c.refusal) << c.spec.from << "|" << c.spec.to << "|" << c.spec.count;
        if (r.refusal.empty()) {
            ASSERT_EQ(r.table[0].size(), c.rows);
            EXPECT_NEAR(r.table[0].front(), c.first, 1e-12);
            EXPECT_NEAR(r.table[0].back(), c.last, 1e-12);
        } else {
            EXPECT_TRUE(r.table.empty());
            EXPECT_EQ(GetCurveCount(r.table), 0);
        }
    }
    // Log X: equally spaced in ln x, shown as x.
    const TableResult log = Compute(sets, {L"1", L"100", L"3"}, 1);
    EXPECT_NEAR(log.table[0][1], 10, 1e-12);
    EXPECT_EQ(Compute(sets, {L"", L"", L"100000"}).table[0].size(), 100000u);
}

// The default range insets its ends by a 1e-12 part of the span: of ln X on a logarithmic X axis,
// of X on a linear one.
TEST(CopyTable, DefaultRangeKeepsEveryDecadeOnALogarithmicXAxis)
{
    const struct {
        double minX, maxX;
        int logX;
        double first, last;  // to 1e-9 of each
    } cases[] = {
        {1, 1e20, 1, 1, 1e20},  // 20 decades
        {1.1e6, 1.2e308, 1, 1.1e6, 1.2e308},
        {1, 1e20, 0, 1e8 + 1, 1e20 - 1e8},
    };
    for (const auto& c : cases) {
        const TableResult r = Compute({Set(L"a", {{c.minX, 1}, {c.maxX, 2}})}, {}, c.logX);
        ASSERT_TRUE(r.refusal.empty());
        const std::vector<double>& x = r.table[0];
        EXPECT_GT(x.front(), c.minX) << c.minX;
        EXPECT_LT(x.back(), c.maxX) << c.maxX;
        EXPECT_NEAR(x.front() / c.first, 1, 1e-9) << c.minX << ".." << c.maxX << ", log " << c.logX;
        EXPECT_NEAR(x.back() / c.last, 1, 1e-9) << c.minX << ".." << c.maxX << ", log " << c.logX;
        if (c.logX) {
            // Equal steps in ln X, so that each row lies the same factor above the one before.
            const double factor = std::log(x[1] / x[0]);
            for (size_t i = 2; i < x.size(); ++i) EXPECT_NEAR(std::log(x[i] / x[i - 1]) / factor, 1, 1e-9) << i;
        }
    }
}

TEST(CopyTable, InterpolationMethods)
{
    TableSpec spline;
    spline.spline = true;
    spline.from = L"0";
    spline.to = L"20";
    spline.count = L"5";
    // Three points: the spline (3.125 at x = 5); two points: a straight line even with the spline.
    const TableResult r = Compute({Set(L"s", {{0, 0}, {10, 10}, {20, 40}}), Set(L"t", {{0, 0}, {20, 40}})}, spline);
    ASSERT_TRUE(r.refusal.empty());
    EXPECT_DOUBLE_EQ(r.table[1][1], 3.125);
    EXPECT_DOUBLE_EQ(r.table[1][3], 23.125);
    EXPECT_DOUBLE_EQ(r.table[2][1], 10);

    // Equal neighbouring x: the spline refuses the whole table; linear takes the later point.
    const std::vector<DataSet> equal{Set(L"e", {{0, 1}, {0, 3}, {10, 3}})};
    EXPECT_EQ(Compute(equal, spline).refusal,
              L"C-Spline interpolation is not possible: there are X-values of data points that are equal. A "
              L"functional data-set (one Y for each X) is required");
    TableSpec linear = spline;
    linear.spline = false;
    linear.to = L"10";
    const TableResult l = Compute(equal, linear);
    ASSERT_TRUE(l.refusal.empty());
    EXPECT_EQ(l.table[1][0], 3);

    // One point: empty, or its Y in every row with extrapolation.
    const std::vector<DataSet> one{Set(L"o", {{4, 7}})};
    EXPECT_TRUE(Empty(Compute(one, linear).table[1][2]));
    linear.extrapolate = true;
    const TableResult everywhere = Compute(one, linear);
    for (double v : everywhere.table[1]) EXPECT_EQ(v, 7);

    // Log Y: interpolated on ln y, so the middle of 1 and 100 is 10.
    const TableResult logY = Compute({Set(L"g", {{0, 1}, {10, 100}})}, {L"0", L"10", L"3"}, 0, 1);
    EXPECT_NEAR(logY.table[1][1], 10, 1e-12);
    // Zero or below on a logarithmic axis refuses the table.
    EXPECT_EQ(Compute({Set(L"z", {{0, 0}, {10, 100}})}, {}, 0, 1).refusal,
              L"Invalid data: zero or negative value on a logarithmic axis");
    EXPECT_EQ(Compute({Set(L"z", {{0, 1}, {10, 100}})}, {}, 1, 0).refusal,
              L"Invalid data: zero or negative value on a logarithmic axis");
}

TEST(CopyTable, InfiniteOrNanValuesInAnySetRefuseTheTable)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const DataSet good = Set(L"a", {{0, 1}, {10, 2}});
    const std::vector<DataSet> cases[] = {
        {good, Set(L"b", {{2, 3}, {inf, 4}})},
        {good, Set(L"b", {{2, 3}, {4, -inf}})},
        {Set(L"a", {{nan, 1}, {10, 2}}), good},
        {good, Set(L"b", {{5, nan}})},
    };
    for (const auto& sets : cases) {
        for (int log : {0, 1}) {
            const TableResult r = Compute(sets, {}, log, log);
            EXPECT_EQ(r.refusal, L"Invalid data: infinite or NaN value") << log;
            EXPECT_TRUE(r.table.empty());
        }
    }
}

TEST(CopyTable, ValuesAtTheLimitsOfDoubleGiveFiniteCellsOrARefusal)
{
    const double big = 1e308, top = std::numeric_limits<double>::max();
    const wchar_t* beyond = L"Invalid data: the table's values exceed the range of numbers";
    TableSpec wide;  // typed far beyond small data, extrapolated
    wide.from = L"-1e308";
    wide.to = L"1e308";
    wide.extrapolate = true;
    TableSpec spline;
    spline.spline = true;
    spline.count = L"5";
    spline.from = L"0";
    spline.to = L"2";
    TableSpec past;  // from x = -1 to 3, extrapolated
    past.from = L"-1";
    past.to = L"3";
    past.count = L"5";
    past.extrapolate = true;
    struct Case {
        const char* what;
        std::vector<DataSet> sets;
        TableSpec spec;
        int logX, logY;
        const wchar_t* refusal;  // empty: made
        double middleX, middleY;  // the middle row of an odd count, to 1e-12 of the largest value or of 1
    };
    const Case cases[] = {
        {"X at +-1e308", {Set(L"a", {{-big, 0}, {big, 10}})}, {}, 0, 0, L"", 0, 5},
        {"Y at +-1e308", {Set(L"a", {{0, -big}, {10, big}})}, {}, 0, 0, L"", 5, 0},
        {"both at the largest double", {Set(L"a", {{-top, -top}, {top, top}})}, {}, 0, 0, L"", 0, 0},
        {"a typed range beyond the data", {Set(L"a", {{0, 0}, {1, 1}})}, wide, 0, 0, L"", 0, 0},
        {"spline through +-1e308", {Set(L"a", {{0, -big}, {1, big}, {2, -big}})}, spline, 0, 0, L"", 1, big},
        {"logarithms of the extremes", {Set(L"a", {{1e-300, 1e-300}, {1e300, 1e300}})}, {L"1e-300", L"1e300", L"3"}, 1,
         1, L"", 1, 1},
        {"extrapolated past the largest double", {Set(L"a", {{0, 0}, {1, big}})}, past, 0, 0, beyond, 0, 0},
        {"spline overshooting the largest double", {Set(L"a", {{0, 0}, {1, top}, {2, top}, {3, 0}})},
         {L"0", L"3", L"7", true}, 0, 0, beyond, 0, 0},
        {"exp beyond the largest double", {Set(L"a", {{1, 1}, {2, 1e300}})}, past, 0, 1, beyond, 0, 0},
    };
    for (const Case& c : cases) {
        const TableResult r = Compute(c.sets, c.spec, c.logX, c.logY);
        EXPECT_EQ(r.refusal, c.refusal) << c.what;
        if (!r.refusal.empty()) {
            EXPECT_TRUE(r.table.empty()) << c.what;
            continue;
        }
        double largest = 1;
        for (const std::vector<double>& column : r.table) {
            for (double v : column) {
                EXPECT_FALSE(std::isinf(v)) << c.what;  // NaN is an empty cell
                if (!Empty(v)) largest = std::max(largest, std::fabs(v));
            }
        }
        EXPECT_TRUE(std::all_of(r.table[0].begin(), r.table[0].end(), [](double x) { return std::isfinite(x); }));
        const size_t middle = r.table[0].size() / 2;
        EXPECT_NEAR(r.table[0][middle], c.middleX, 1e-12 * largest) << c.what;
        EXPECT_NEAR(r.table[1][middle], c.middleY, 1e-12 * largest) << c.what;
    }
    // 100,000 steps of 0.6 units in the last place of ln(x) near the largest double each round up
    // to a whole unit; the running sum still stops at the end of the range.
    const TableResult rounded = Compute({Set(L"a", {{1, 1}, {top, 2}})}, {L"1.7976931226e308", L"", L"100000"}, 1);
    ASSERT_TRUE(rounded.refusal.empty());
    EXPECT_TRUE(std::is_sorted(rounded.table[0].begin(), rounded.table[0].end()));
    EXPECT_EQ(rounded.table[0][99998], rounded.table[0].back());
    EXPECT_TRUE(std::isfinite(rounded.table[0].back()));

    // The default range stays inside the data by its tiny margin also where the span overflows.
    const TableResult r = Compute({Set(L"a", {{-big, 0}, {big, 10}})}, {});
    EXPECT_GT(r.table[0].front(), -big);
    EXPECT_LT(r.table[0].back(), big);
    EXPECT_NEAR(r.table[0].front(), -big, big * 1e-11);

    // A tiny set beside a huge one keeps its values.
    const TableResult apart = Compute({Set(L"tiny", {{0, 1e-300}, {10, 3e-300}}), Set(L"huge", {{0, big}, {10, big}})},
                                      {L"0", L"10", L"3"});
    ASSERT_TRUE(apart.refusal.empty());
    EXPECT_NEAR(apart.table[1][1], 2e-300, 1e-312);
    EXPECT_EQ(apart.table[2][1], big);
}

TEST(CopyTable, ClipboardAndCellTexts)
{
    KOPTRA_GERMAN_NUMBERS(german);
    const Table table{{0.5, 1.25}, {1, 2}, {NAN, NAN}, {3.5, NAN}};
    EXPECT_EQ(TableClipboardText(table, 4, 3),
              L"        0.5\t         1\t\t       3.5\r\n"
              L"       1.25\t         2\t\t\r\n");
    // Digits clamped to 1..17: -1 prints as 1 digit.
    EXPECT_EQ(TableClipboardText({{1.25}}, -1, 99), L"       1\r\n");
    EXPECT_EQ(TableCellText(1.25, 4), L"1.25");
    EXPECT_EQ(TableCellText(123456, 2), L"1.2e+05");
    EXPECT_EQ(TableCellText(NAN, 4), L"");
    EXPECT_EQ(TableClipboardText({}, 4, 4), L"");
}

TEST(CopyTable, RoundingNoiseOfZeroIsZeroButTinyValuesStay)
{
    // One cell per case: the grid and the values are computed, so a row where a line crosses zero
    // comes out as a few units in the last place of the numbers it was made from.
    struct Case {
        const char* what;
        std::vector<DataSet> sets;
        TableSpec spec;
        int logX;
        size_t column, row;
        double expected;  // exactly when `exact`, else to 1e-4 of itself: a value that must stay
        bool exact = false;
    };
    TableSpec line{L"0", L"0.9", L"4"};
    TableSpec ten{L"0", L"0.9", L"10"};
    TableSpec left{L"0", L"0.9", L"4"};
    left.extrapolate = true;
    TableSpec spline{L"-0.9", L"0.9", L"7"};
    spline.spline = true;
    // Rises by 2000 within 2e-7 of x = 0, where it is -0.003.
    const DataSet steep = Set(L"a", {{-1, -1000.003}, {-1e-7, -1000.003}, {1e-7, 999.997}, {1, 999.997}});
    const Case cases[] = {
        {"four-digit line crossing zero", {Set(L"a", {{0, -1234}, {0.9, 2468}})}, line, 0, 1, 1, 0, true},
        {"line of ones crossing zero", {Set(L"a", {{0, -1}, {0.9, 2}})}, ten, 0, 1, 3, 0, true},
        {"extrapolated through zero", {Set(L"a", {{0.6, 1234}, {0.9, 2468}})}, left, 0, 1, 1, 0, true},
        {"spline through zero", {Set(L"a", {{-0.9, -2468}, {-0.3, -1234}, {0.3, 1234}, {0.9, 2468}})}, spline, 0, 1, 3, 0, true},
        {"grid row at zero", {Set(L"a", {{-1, 5}, {1, 6}})}, {}, 0, 0, 12, 0, true},
        {"grid row at 1 on a log axis", {Set(L"a", {{0.1, 5}, {10, 6}})}, {L"0.1", L"10", L"3"}, 1, 0, 1, 1, true},
        {"tiny line crossing zero", {Set(L"a", {{0, -1e-20}, {0.9, 2e-20}})}, ten, 0, 1, 3, 0, true},
        {"tiny line beside the crossing", {Set(L"a", {{0, -1e-20}, {0.9, 2e-20}})}, ten, 0, 1, 4, 1e-20 / 3},
        {"tiny column", {Set(L"a", {{0, 1e-20}, {0.9, 3e-20}})}, line, 0, 1, 1, 1e-20 * 5 / 3},
        {"small end of a large line", {Set(L"a", {{0, 1000}, {0.9, 1e-9}})}, line, 0, 1, 3, 1e-9},
        {"default range crossing zero", {Set(L"a", {{0, 1}, {1, -1}})}, {}, 0, 1, 12, 0, true},
        {"default range crossing zero on a log axis", {Set(L"a", {{1, 1}, {10, 0.5}, {100, -1}})}, {}, 1, 1, 16, 0, true},
        {"default range beside the crossing", {Set(L"a", {{0, 1}, {1, -1}})}, {}, 0, 1, 11, 1.0 / 12},
        {"small column beside a large one", {Set(L"a", {{0, 1e6}, {0.9, 2e6}}), Set(L"b", {{0, 1e-9}, {0.9, 2e-9}})}, line, 0, 2, 1, 1e-9 * 4 / 3},
        // The default range's inset moves its ends, not its middle row: a steep segment there keeps
        // its value, as with the same range typed in.
        {"steep segment in the middle of the default range", {steep}, {}, 0, 1, 12, -0.003},
        {"steep segment in the middle of a typed range", {steep}, {L"-1", L"1", L""}, 0, 1, 12, -0.003},
        // A From or To typed as a marker's value, the set's end read a rounding of the axes away.
        {"set starting a rounding after From", {Set(L"a", {{2.3283064365386963e-10, 5}, {2, 6}})}, {L"0", L"2", L"3"}, 0, 1, 0, 5},
        {"set starting a rounding after From on a log axis", {Set(L"a", {{1.0000000004656613, 5}, {10, 6}})}, {L"1", L"10", L"3"}, 1, 1, 0, 5},
        {"set ending a rounding before To on a log axis", {Set(L"a", {{1, 5}, {9.999999995343387, 6}})}, {L"1", L"10", L"3"}, 1, 1, 2, 6},
    };
    for (const Case& c : cases) {
        const TableResult r = Compute(c.sets, c.spec, c.logX);
        ASSERT_TRUE(r.refusal.empty()) << c.what;
        const double v = r.table[c.column][c.row];
        if (c.exact) {
            EXPECT_EQ(v, c.expected) << c.what;
            EXPECT_FALSE(std::signbit(v)) << c.what;
        } else {
            EXPECT_NEAR(v, c.expected, std::fabs(c.expected) * 1e-4) << c.what;
        }
    }
    // Written as zero at the column's digits.
    const TableResult crossing = Compute({Set(L"a", {{0, -1234}, {0.9, 2468}})}, line);
    EXPECT_EQ(TableClipboardText(crossing.table, 4, 4).substr(0, 50),
              L"          0\t      -1234\r\n        0.3\t          0\r\n");
}

TEST(CopyTable, SpacingTextNamesTheLogarithms)
{
    EXPECT_EQ(TableSpacingText(0, 0), L"Rows are evenly spaced in X; values are interpolated in X, and in Y.");
    EXPECT_EQ(TableSpacingText(1, 0), L"Logarithmic X axis: rows are evenly spaced in ln X (each X the one before times "
                                      L"the same factor); values are interpolated in ln X, and in Y.");
    EXPECT_EQ(TableSpacingText(0, 1),
              L"Logarithmic Y axis: rows are evenly spaced in X; values are interpolated in X, and in ln Y.");
    EXPECT_EQ(TableSpacingText(1, 1), L"Logarithmic axes: rows are evenly spaced in ln X (each X the one before times "
                                      L"the same factor); values are interpolated in ln X, and in ln Y.");
}
