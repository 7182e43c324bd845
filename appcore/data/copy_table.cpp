#include "appcore/data/copy_table.h"

#include "appcore/values/c_numbers.h"
#include "appcore/data/spline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace {

constexpr double kEmpty = std::numeric_limits<double>::quiet_NaN();
constexpr wchar_t kBeyondNumbers[] = L"Invalid data: the table's values exceed the range of numbers";

int ClampDigits(int digits) { return std::clamp(digits, 1, 17); }

// An edit holding a real: empty keeps `value`. False when the text holds no finite number.
bool ReadReal(const std::wstring& text, double& value)
{
    if (text.empty()) return true;
    double v = 0;
    if (!ScanCDouble(text, v) || !std::isfinite(v)) return false;
    value = v;
    return true;
}

enum class CountRead { Ok, NotANumber, TooSmall, TooLarge };

// "%d" with the limits of the table; a count beyond the integers is too large (or too small).
CountRead ReadCount(const std::wstring& text, int& count)
{
    if (text.empty()) return CountRead::Ok;
    int64_t v = 0;
    if (!ScanCLong(text, v)) {
        size_t i = 0;
        while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) ++i;
        const bool negative = i < text.size() && text[i] == L'-';
        if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ++i;
        if (i < text.size() && text[i] >= L'0' && text[i] <= L'9')
            return negative ? CountRead::TooSmall : CountRead::TooLarge;  // digits beyond 64 bits
        return CountRead::NotANumber;
    }
    if (v < 2) return CountRead::TooSmall;
    if (v > kMaxTableRows) return CountRead::TooLarge;
    count = static_cast<int>(v);
    return CountRead::Ok;
}

double Slope(const TableCurve& c, size_t a, size_t b)
{
    return c.x[b] == c.x[a] ? 0 : (c.y[b] - c.y[a]) / (c.x[b] - c.x[a]);
}

// A power of two that brings magnitudes above 1 to 1..2, so that no difference, slope or spline
// term of finite values overflows; every step of the table scales with it exactly.
double DownScale(double largest) { return largest > 1 ? std::ldexp(1.0, -std::ilogb(largest)) : 1.0; }

double LargestMagnitude(const std::vector<double>& values, double largest = 0)
{
    for (double v : values) largest = std::max(largest, std::fabs(v));
    return largest;
}

TableCurve Scaled(const TableCurve& curve, double sx, double sy)
{
    TableCurve scaled = curve;
    for (double& x : scaled.x) x *= sx;
    for (double& y : scaled.y) y *= sy;
    return scaled;
}

// Cancellation leaves a value that should be zero as a few units in the last place of the
// numbers it was computed from (-3.6e-16 where a line of values near 1 crosses zero). A value
// within this many of them is written as zero; measured against the operands, not the column, so
// a column of tiny values keeps its digits.
constexpr double kNoiseUlps = 8;
constexpr double kNoise = kNoiseUlps * std::numeric_limits<double>::epsilon();
// How far apart the axes, solved in single precision, may put the same X: relative to the
// range's ends, on a logarithmic X axis to X itself (so absolute in ln X).
constexpr double kAxesRounding = std::numeric_limits<float>::epsilon();

// `shift` is how far the row's X may lie from where it should (the grid's rounding, the default
// range's inset) times the curve's slope there: a row meant to fall on a crossing of zero may
// miss it by that much.
double ZeroIfNoise(double v, double operands, double shift = 0)
{
    return std::fabs(v) <= kNoise * operands + shift ? 0.0 : v;
}

// The straight line through (x0, y0) with `slope`, at x, whose row may be `xNoise` off.
double AlongLine(double x0, double y0, double slope, double x, double xNoise)
{
    const double step = (x - x0) * slope;
    return ZeroIfNoise(y0 + step, std::fabs(y0) + std::fabs(step), std::fabs(slope) * xNoise);
}

// The spline of the curve at x on the segment ending at point k; the operands are the segment's
// ends and its curvature term, the slope the chord's and what the curvature adds to it.
double AlongSpline(const TableCurve& curve, const std::vector<double>& y2, size_t k, double x, double xNoise)
{
    const double v = SplineInterpolate(curve.x.data(), curve.y.data(), y2.data(), static_cast<int>(k), x);
    const double h = curve.x[k] - curve.x[k - 1];
    const double curvature = (std::fabs(y2[k - 1]) + std::fabs(y2[k])) * (h * h) / 6;
    const double slope = std::fabs(curve.y[k] - curve.y[k - 1]) / h + 3 * curvature / h;
    return ZeroIfNoise(v, std::max(std::fabs(curve.y[k - 1]), std::fabs(curve.y[k])) + curvature, slope * xNoise);
}

enum class Fill { Done, EqualX, Overflow };

// Turns a value of the scaled curve back into the table's: unscaled, and e^v on a logarithmic axis.
struct Unscale {
    double scale = 1;
    bool log = false;
    double operator()(double v) const { return log ? std::exp(v / scale) : v / scale; }
};

// Fills one set's column; EqualX when the spline meets equal neighbouring X, Overflow when a
// value lies beyond the range of doubles. `xNoise` holds how far each row's X may be off; a row
// within `endNoise` of the set's first or last X is inside the set.
Fill FillColumn(const TableCurve& curve, const std::vector<double>& grid, const std::vector<double>& xNoise,
                double endNoise, bool spline, bool extrapolate, Unscale unscale, std::vector<double>& column)
{
    bool overflow = false;
    const auto put = [&](size_t r, double v) {
        column[r] = unscale(v);
        overflow = overflow || !std::isfinite(column[r]);
    };
    const size_t c = curve.x.size(), n = grid.size();
    if (c == 0) return Fill::Done;
    if (c == 1) {
        if (extrapolate)
            for (size_t r = 0; r < n; ++r) put(r, curve.y[0]);
        return overflow ? Fill::Overflow : Fill::Done;
    }
    const bool useSpline = spline && c > 2;
    const std::vector<double>& px = curve.x;
    const std::vector<double>& py = curve.y;
    size_t r = 0;
    const double firstSlope = Slope(curve, 0, 1);
    for (; r < n && grid[r] < px[0] - endNoise; ++r)
        if (extrapolate) put(r, AlongLine(px[0], py[0], firstSlope, grid[r], xNoise[r]));

    std::vector<double> y2;
    if (r < n && useSpline) {
        for (size_t i = 1; i < c; ++i)
            if (px[i] == px[i - 1]) return Fill::EqualX;
        y2 = SplineSecondDerivatives(px, py);
    }
    size_t j = 0;
    for (; r < n; ++r) {
        const double x = grid[r];
        while (j + 2 < c && x > px[j + 1]) ++j;
        if (x > px[c - 1] + endNoise) break;
        if (useSpline) {
            put(r, AlongSpline(curve, y2, j + 1, x, xNoise[r]));
        } else if (px[j + 1] == px[j]) {
            put(r, py[j + 1]);
        } else {
            const double v = py[j] + (x - px[j]) * (py[j + 1] - py[j]) / (px[j + 1] - px[j]);
            const double slope = (py[j + 1] - py[j]) / (px[j + 1] - px[j]);
            put(r, ZeroIfNoise(v, std::max(std::fabs(py[j]), std::fabs(py[j + 1])), std::fabs(slope) * xNoise[r]));
        }
    }
    const double lastSlope = Slope(curve, c - 2, c - 1);
    for (; r < n; ++r)
        if (extrapolate) put(r, AlongLine(px[c - 1], py[c - 1], lastSlope, grid[r], xNoise[r]));
    return overflow ? Fill::Overflow : Fill::Done;
}

// The data's X range inset at both ends by a 1e-12 part of its span; on a logarithmic X axis the
// span of ln X, where the grid is made, so that a range of many decades keeps its lower ones.
// `inset` is what each end moved, in the grid's units.
struct DefaultXRange {
    double from, to, inset;
};

DefaultXRange DefaultRange(const TableSource& source)
{
    const auto inset = [](double lo, double hi) {
        // In halves: the span of finite values may overflow, its half does not.
        const double margin = (hi / 2 - lo / 2) * 2e-12;
        return DefaultXRange{lo + margin, hi - margin, margin};
    };
    if (!source.logX || !(source.minX > 0)) return inset(source.minX, source.maxX);
    const DefaultXRange ln = inset(std::log(source.minX), std::log(source.maxX));
    return {std::exp(ln.from), std::exp(ln.to), ln.inset};
}

void AppendNumber(std::wstring& out, double value, int width, int digits)
{
    const std::string s = FormatCDouble(value, width, digits);
    out.append(s.begin(), s.end());
}

}  // namespace

TableSource MakeTableSource(const std::vector<DataSet>& sets, int logX, int logY)
{
    TableSource source;
    source.logX = logX;
    source.logY = logY;
    bool first = true;
    for (const DataSet& set : sets) {
        source.names.push_back(set.name);
        std::vector<DataPoint> points = set.points;
        std::sort(points.begin(), points.end(),
                  [](const DataPoint& a, const DataPoint& b) { return CompareXAscending(a, b) < 0; });
        TableCurve curve;
        curve.x.reserve(points.size());
        curve.y.reserve(points.size());
        for (const DataPoint& p : points) {
            if (!std::isfinite(p.dx) || !std::isfinite(p.dy)) source.nonFinite = true;
            curve.x.push_back(p.dx);
            curve.y.push_back(p.dy);
        }
        if (!points.empty()) {
            source.minX = first ? curve.x.front() : std::min(source.minX, curve.x.front());
            source.maxX = first ? curve.x.back() : std::max(source.maxX, curve.x.back());
            first = false;
        }
        for (double& x : curve.x) {
            if (logX && !(x > 0)) source.nonPositiveOnLog = true;
            if (logX) x = std::log(x);
        }
        for (double& y : curve.y) {
            if (logY && !(y > 0)) source.nonPositiveOnLog = true;
            if (logY) y = std::log(y);
        }
        source.curves.push_back(std::move(curve));
    }
    return source;
}

TableResult ComputeTable(const TableSource& source, const TableSpec& spec)
{
    const auto refuse = [](const wchar_t* text) { return TableResult{{}, text}; };
    if (source.nonFinite) return refuse(L"Invalid data: infinite or NaN value");
    if (source.nonPositiveOnLog) return refuse(L"Invalid data: zero or negative value on a logarithmic axis");

    const DefaultXRange defaults = DefaultRange(source);
    double from = defaults.from, to = defaults.to;
    if (!ReadReal(spec.from, from)) return refuse(L"Invalid minimum x: expected real value");
    if (!ReadReal(spec.to, to)) return refuse(L"Invalid maximum x: expected real value");
    if (source.logX) {
        if (from <= 0) return refuse(L"Invalid minimum x: value must be positive");
        if (to <= 0) return refuse(L"Invalid maximum x: value must be positive");
    }
    const bool swapped = to < from;
    if (swapped) std::swap(from, to);
    if (source.logX) {
        from = std::log(from);
        to = std::log(to);
    }
    int n = kDefaultTableRows;
    switch (ReadCount(spec.count, n)) {
    case CountRead::Ok: break;
    case CountRead::NotANumber: return refuse(L"Invalid number of points: expected integer value");
    case CountRead::TooSmall: return refuse(L"Invalid number of points: value must be 2 or more");
    case CountRead::TooLarge: return refuse(L"Invalid number of points: value too large");
    }

    // X shares the grid; each set's Y scales alone, so a tiny set beside a huge one keeps its digits.
    double largestX = std::max(std::fabs(from), std::fabs(to));
    for (const TableCurve& curve : source.curves) largestX = LargestMagnitude(curve.x, largestX);
    const double sx = DownScale(largestX);

    const size_t rows = static_cast<size_t>(n);
    TableResult result;
    Table& table = result.table;
    table.assign(source.curves.size() + 1, std::vector<double>(rows, kEmpty));
    std::vector<double>& grid = table[0];
    grid[0] = from * sx;
    grid[rows - 1] = to * sx;
    const double step = (grid[rows - 1] - grid[0]) / static_cast<double>(rows - 1);
    // A step rounded up could carry the running sum past the end (and beyond the doubles). Each
    // addition may round by a unit of the range's end, so the row that should be zero is i of them.
    const double ends = std::max(std::fabs(grid[0]), std::fabs(grid[rows - 1]));
    for (size_t i = 1; i + 1 < rows; ++i)
        grid[i] = ZeroIfNoise(std::min(grid[i - 1] + step, grid[rows - 1]), static_cast<double>(i) * ends);
    // How far each row may lie from its X: the running sum's rounding, and how far a default end's
    // inset moved it (a row meant for where a curve crosses zero then misses it by about that
    // much). The inset moves the ends only: row i by its share of each moved end.
    double fromMoved = spec.from.empty() ? defaults.inset * sx : 0.0;
    double toMoved = spec.to.empty() ? -defaults.inset * sx : 0.0;
    if (swapped) std::swap(fromMoved, toMoved);
    std::vector<double> xNoise(rows);
    for (size_t i = 0; i < rows; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(rows - 1);
        xNoise[i] = std::fabs(fromMoved * (1 - t) + toMoved * t) + kNoise * static_cast<double>(i) * ends;
    }

    // A From or To typed as a marker's value meets a set's end point read at the same pixel only
    // to within the axes' single-precision solution: 1.0000000004656613 against 1.
    const double endNoise = kAxesRounding * (source.logX ? sx : ends);

    for (size_t s = 0; s < source.curves.size(); ++s) {
        const double sy = DownScale(LargestMagnitude(source.curves[s].y));
        switch (FillColumn(Scaled(source.curves[s], sx, sy), grid, xNoise, endNoise, spec.spline, spec.extrapolate,
                           {sy, source.logY != 0}, table[s + 1])) {
        case Fill::Done: break;
        case Fill::EqualX:
            return refuse(L"C-Spline interpolation is not possible: there are X-values of data points that are "
                          L"equal. A functional data-set (one Y for each X) is required");
        case Fill::Overflow: return refuse(kBeyondNumbers);
        }
    }
    const Unscale unscaleX{sx, source.logX != 0};
    for (double& x : grid) x = unscaleX(x);
    return result;
}

int GetCurveCount(const Table& table) { return table.empty() ? 0 : static_cast<int>(table.size()) - 1; }

void GetCurve(const Table& table, int index, std::vector<double>& xs, std::vector<double>& ys)
{
    xs.clear();
    ys.clear();
    if (index < 0 || index >= GetCurveCount(table)) return;
    const std::vector<double>& column = table[static_cast<size_t>(index) + 1];
    for (size_t r = 0; r < column.size() && r < table[0].size(); ++r) {
        if (!std::isfinite(column[r])) continue;
        xs.push_back(table[0][r]);
        ys.push_back(column[r]);
    }
}

std::wstring TableSpacingText(int logX, int logY)
{
    std::wstring text = logX ? L"rows are evenly spaced in ln X (each X the one before times the same factor); "
                               L"values are interpolated in ln X"
                             : L"rows are evenly spaced in X; values are interpolated in X";
    text += logY ? L", and in ln Y." : L", and in Y.";
    if (!logX && !logY) return L'R' + text.substr(1);
    return (logX && logY ? L"Logarithmic axes: " : logX ? L"Logarithmic X axis: " : L"Logarithmic Y axis: ") + text;
}

std::wstring TableCellText(double value, int digits)
{
    if (!std::isfinite(value)) return {};
    return FormatCDoubleW(value, ClampDigits(digits));
}

std::wstring TableClipboardText(const Table& table, int numsigx, int numsigy)
{
    std::wstring text;
    if (table.empty()) return text;
    const int N = ClampDigits(numsigx), M = ClampDigits(numsigy);
    for (size_t r = 0; r < table[0].size(); ++r) {
        AppendNumber(text, table[0][r], N + 7, N);
        for (size_t s = 1; s < table.size(); ++s) {
            text.push_back(L'\t');
            if (std::isfinite(table[s][r])) AppendNumber(text, table[s][r], M + 7, M);
        }
        text += L"\r\n";
    }
    return text;
}
