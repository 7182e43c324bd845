#include "appcore/axes/axes_solution.h"

#include "appcore/values/c_numbers.h"
#include "appcore/geometry/view_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

const wchar_t kAxesNotAcceptedMessage[] =
    L"The current axes cannot be accepted. There is a numerical error in the axis definition. Either the three "
    L"points are on a straight line, or zero or negative value have been specified for a logarithmic axis.";

namespace {

bool NearZero(double d) { return -1e-15 < d && d < 1e-15; }

std::wstring StepText(const wchar_t* axis, bool log, double value)
{
    return std::wstring(log ? L"d ln(" : L"d ") + axis + (log ? L") = " : L" = ") + FormatCDoubleW(value);
}

}  // namespace

AxesSolution SolveAxes(const AxisMarkers& m, bool logX, bool logY)
{
    AxesSolution s;
    s.transform.logX = logX ? 1 : 0;
    s.transform.logY = logY ? 1 : 0;
    auto X = [&](int i) { return logX ? std::log(m.valX[i]) : m.valX[i]; };
    auto Y = [&](int i) { return logY ? std::log(m.valY[i]) : m.valY[i]; };

    double dX1, dX2, dY1, dY2;
    // Markers read from a file may lie at both ends of int: differences in doubles, which hold them exactly.
    auto d = [](int a, int b) { return double(a) - b; };
    double du1, dv1, du2, dv2;
    const int yRef = m.useSepAxes ? 2 : 0;
    if (m.useSepAxes) {
        dX1 = X(1) - X(0);
        dX2 = 0;
        dY1 = 0;
        dY2 = Y(3) - Y(2);
        du1 = d(m.pixX[1], m.pixX[0]);
        dv1 = d(m.pixY[1], m.pixY[0]);
        du2 = d(m.pixX[3], m.pixX[2]);
        dv2 = d(m.pixY[3], m.pixY[2]);
    } else {
        dX1 = X(1) - X(0);
        dX2 = X(2) - X(0);
        dY1 = Y(1) - Y(0);
        dY2 = Y(2) - Y(0);
        du1 = d(m.pixX[1], m.pixX[0]);
        dv1 = d(m.pixY[1], m.pixY[0]);
        du2 = d(m.pixX[2], m.pixX[0]);
        dv2 = d(m.pixY[2], m.pixY[0]);
    }
    const double det = du1 * dv2 - du2 * dv1;
    if (NearZero(det)) return s;

    AxisTransformation& t = s.transform;
    t.A1 = (dX1 * dv2 - dX2 * dv1) / det;
    t.A2 = (dY1 * dv2 - dY2 * dv1) / det;
    t.A3 = (dX2 * du1 - dX1 * du2) / det;
    t.A4 = (dY2 * du1 - dY1 * du2) / det;
    t.B1 = X(0) - (t.A1 * m.pixX[0] + t.A3 * m.pixY[0]);
    t.B2 = Y(yRef) - (t.A2 * m.pixX[yRef] + t.A4 * m.pixY[yRef]);
    s.solvable = true;

    s.rightX = StepText(L"X", logX, t.A1);
    s.upX = StepText(L"X", logX, -t.A3);
    s.rightY = StepText(L"Y", logY, t.A2);
    s.upY = StepText(L"Y", logY, -t.A4);
    double degrees;
    s.angle = AngleBetweenAxes(t, degrees) ? FormatCDoubleW(degrees, 4) + L" deg" : L"badly scaled";
    return s;
}

bool AxesAcceptable(const AxisTransformation& t)
{
    for (double v : {t.A1, t.A2, t.A3, t.A4, t.B1, t.B2})
        if (!std::isfinite(v)) return false;
    return true;
}

bool AngleBetweenAxes(const AxisTransformation& t, double& degrees)
{
    const double d = t.A1 * t.A4 - t.A2 * t.A3;
    if (NearZero(d) || !std::isfinite(d)) return false;
    const double xu = t.A4 / d, xv = -t.A2 / d;
    const double yu = -t.A3 / d, yv = t.A1 / d;
    const double c = (xu * yu + xv * yv) / (std::hypot(xu, xv) * std::hypot(yu, yv));
    if (std::isnan(c)) return false;
    // Rounding can push the cosine of (anti)parallel axes just past 1.
    degrees = std::acos(std::clamp(c, -1.0, 1.0)) * (90.0 / std::asin(1.0));
    return true;
}

int DecimalDigits(int extent)
{
    int digits = 1;
    for (int v = extent; v >= 10; v /= 10) ++digits;
    return digits;
}

namespace {

// Raises `least` until one unit in the last significant digit, at the largest magnitude of lo..hi,
// is no more than what one of `pixels` pixels spans there; on a logarithmic axis a pixel is a
// factor, so at the top it spans top·(1 − e^(−Δln/pixels)).
int DigitsForPixel(int least, double lo, double hi, int pixels, bool log)
{
    // Nothing to measure a pixel by: no pixels, an empty range or an end that is not a number, an
    // infinite end, or a logarithmic range reaching zero or below.
    if (pixels <= 0 || !(lo < hi) || std::isinf(lo) || std::isinf(hi) || (log && lo <= 0)) return least;
    const double top = std::max(std::fabs(lo), std::fabs(hi));
    // Zero where the range is narrower than a double resolves (every digit), infinite where its
    // span overflows (the least).
    const double pixel = log ? -top * std::expm1(-(std::log(hi) - std::log(lo)) / pixels) : (hi - lo) / pixels;
    const int exponent = static_cast<int>(std::floor(std::log10(top)));
    // The tolerance keeps a step of exactly one unit (0.01 against 10^-2) from asking one digit more.
    int digits = least;
    while (digits < std::numeric_limits<double>::max_digits10 &&
           std::pow(10.0, exponent - digits + 1) > pixel * (1 + 1e-9))
        ++digits;
    return digits;
}

}  // namespace

void SignificantDigits(const AxisExtent& e, bool logX, bool logY, int& numsigx, int& numsigy)
{
    const bool noExtent = e.nx == 0 && e.ny == 0;
    numsigx = DigitsForPixel(noExtent ? 3 : DecimalDigits(e.nx), e.xmin, e.xmax, e.nx, logX);
    numsigy = DigitsForPixel(noExtent ? 3 : DecimalDigits(e.ny), e.ymin, e.ymax, e.ny, logY);
}

std::wstring AxisInfoText(const AxisExtent& e, const AxisTransformation& t, int numsigx, int numsigy)
{
    auto g = [](double v) { return FormatCDoubleW(v); };
    std::wstring text = L"X specified in range: (" + g(e.xmin) + L", " + g(e.xmax) + L")\r\nY specified in range: (" +
                        g(e.ymin) + L", " + g(e.ymax) + L")\r\nNumber of pixels in X-range: " + std::to_wstring(e.nx) +
                        L"\r\nNumber of pixels in Y-range: " + std::to_wstring(e.ny) +
                        L"\r\nNumber of significant digits for X: " + std::to_wstring(numsigx) +
                        L"\r\nNumber of significant digits for Y: " + std::to_wstring(numsigy) +
                        L"\r\n\r\nGoing one pixel to the right:\r\n";
    const std::wstring xLine = t.logX ? L"d ln(X) = " : L"d X = ";
    const std::wstring yLine = t.logY ? L"d ln(Y) = " : L"d Y = ";
    text += xLine + g(t.A1) + L"\r\n" + yLine + g(t.A2) + L"\r\n";
    text += L"\r\nGoing one pixel up:\r\n";
    text += xLine + g(-t.A3) + L"\r\n" + yLine + g(-t.A4) + L"\r\n";
    double degrees;
    const double det = t.A1 * t.A4 - t.A2 * t.A3;
    if (NearZero(det))
        text += L"\r\naxes are badly scaled";
    else if (AngleBetweenAxes(t, degrees))
        text += L"\r\nAngle between axes: " + FormatCDoubleW(degrees, 4) + L" deg";
    else
        text += L"\r\naxes are badly scaled";
    return text;
}
