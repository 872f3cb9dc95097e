// Least-squares sine fits: the normal equations of cos, -sin and 1 solved by
// Cramer's rule, the sines made by a rotating phasor.
#include "sine_fit.h"

#include <algorithm>
#include <cmath>

namespace tonalyx::measurements {

namespace {

// Renormalises the rotating phasor this often against rounding.
constexpr int RenormalisePeriod = 256;

double Det3(const double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Solves m s = v; false when m is (nearly) singular.
bool Solve3(const double m[3][3], const double v[3], double s[3]) {
    const double det = Det3(m);
    const double scale = std::abs(m[0][0] * m[1][1] * m[2][2]);
    if (!(std::abs(det) > 1e-12 * scale) || scale == 0.0) return false;
    for (int k = 0; k < 3; ++k) {
        double mk[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) mk[r][c] = c == k ? v[r] : m[r][c];
        s[k] = Det3(mk) / det;
    }
    return true;
}

}  // namespace

SineFit FitSine(const double* x, int count, double omega) {
    SineFit fit;
    if (count < 4) return fit;
    const std::complex<double> step = std::polar(1.0, omega);
    std::complex<double> u = 1.0;
    double m[3][3] = {}, v[3] = {};
    for (int n = 0; n < count; ++n) {
        const double b[3] = {u.real(), -u.imag(), 1.0};
        for (int r = 0; r < 3; ++r) {
            v[r] += x[n] * b[r];
            for (int c = r; c < 3; ++c) m[r][c] += b[r] * b[c];
        }
        u *= step;
        if (n % RenormalisePeriod == 0) u /= std::abs(u);
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < r; ++c) m[r][c] = m[c][r];
    double s[3];
    if (!Solve3(m, v, s)) return fit;
    fit.ok = true;
    fit.amplitude = {s[0], s[1]};
    fit.dc = s[2];
    u = 1.0;
    double sum2 = 0.0;
    for (int n = 0; n < count; ++n) {
        const double e = x[n] - ((fit.amplitude * u).real() + fit.dc);
        sum2 += e * e;
        fit.residualPeak = std::max(fit.residualPeak, std::abs(e));
        u *= step;
        if (n % RenormalisePeriod == 0) u /= std::abs(u);
    }
    fit.residualRms = std::sqrt(sum2 / count);
    return fit;
}

double RefineFrequency(const double* x, int count, double omega, int rounds) {
    const int half = count / 2;
    for (int r = 0; r < rounds; ++r) {
        const SineFit first = FitSine(x, half, omega);
        const SineFit second = FitSine(x + half, half, omega);
        if (!first.ok || !second.ok || std::abs(first.amplitude) == 0.0) break;
        // At `omega` the second half starts `omega * half` further on.
        const std::complex<double> expected = first.amplitude * std::polar(1.0, omega * half);
        const double extra = std::arg(second.amplitude * std::conj(expected));
        omega += extra / half;
    }
    return omega;
}

}  // namespace tonalyx::measurements
