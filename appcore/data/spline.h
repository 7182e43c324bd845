#pragma once
// The natural cubic spline shared by resampling and the copy-as-table dialog.

#include <vector>

// Second derivatives y2[0..n-1] of the natural spline through (x[i], y[i]), n >= 2, x strictly
// increasing; u[0..n-1] is scratch space. Both ends get 0; two points give all zeros.
void SplineSecondDerivatives(int n, const double* x, const double* y, double* y2, double* u);
std::vector<double> SplineSecondDerivatives(const std::vector<double>& x, const std::vector<double>& y);

// The spline's value at v on the interval x[k-1] .. x[k] (1 <= k <= n-1).
inline double SplineInterpolate(const double* x, const double* y, const double* y2, int k, double v)
{
    const double h = x[k] - x[k - 1];
    const double b = (v - x[k - 1]) * (1 / h);
    const double a = 1 - b;
    return a * y[k - 1] + b * y[k] + ((a * a * a - a) * y2[k - 1] + (b * b * b - b) * y2[k]) * (h * h) / 6;
}
