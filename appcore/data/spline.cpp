/*
 * Solves a natural cubic spline's tridiagonal system for its second derivatives: a forward sweep
 * keeps each row's factor in y2 and right side in u, then back substitution overwrites y2.
 */
#include "appcore/data/spline.h"

#include <algorithm>

void SplineSecondDerivatives(int n, const double* x, const double* y, double* y2, double* u)
{
    if (n < 2) return;
    y2[0] = 0;
    u[0] = 0;
    for (int i = 1; i <= n - 2; ++i) {
        const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
        const double p = sig * y2[i - 1] + 2;
        y2[i] = (sig - 1) / p;
        const double d = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
        u[i] = (6 * d / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
    }
    y2[n - 1] = 0;
    // For x = 0, 1, 2 and y = 0, 1, 0 the sweep gives y2[1] = -0.25 and u[1] = -3, so y2 ends as
    // 0, -3, 0.
    for (int k = n - 2; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
}

std::vector<double> SplineSecondDerivatives(const std::vector<double>& x, const std::vector<double>& y)
{
    const int n = static_cast<int>(std::min(x.size(), y.size()));
    std::vector<double> y2(static_cast<size_t>(n)), u(static_cast<size_t>(n));
    SplineSecondDerivatives(n, x.data(), y.data(), y2.data(), u.data());
    return y2;
}
