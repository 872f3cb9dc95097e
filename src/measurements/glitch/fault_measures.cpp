// Change point by running sums of the two models' squared residuals; frame
// counts of a phase jump by trying each count in turn (rare, cheap).
#include "fault_measures.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace tonalyx::measurements {

namespace {

double Wrapped(double phase) { return std::remainder(phase, 2.0 * std::numbers::pi); }

}  // namespace

int64_t ChangePoint(const double* x, int count, int64_t first, const ToneState& before,
                    const ToneState& after, int64_t lastCandidate) {
    const int candidates = static_cast<int>(std::min<int64_t>(lastCandidate - first, count)) + 1;
    if (candidates <= 1) return first;
    // J(m) = sum_{n < m} eb^2 + sum_{n >= m} ea^2 = const + sum_{n < m} (eb^2 - ea^2).
    std::complex<double> ub = before.PhasorAt(first), ua = after.PhasorAt(first);
    const std::complex<double> tb = std::polar(1.0, before.omega),
                               ta = std::polar(1.0, after.omega);
    double running = 0.0, best = 0.0;
    int64_t bestFrame = first;
    for (int n = 0; n + 1 < candidates; ++n) {
        const double eb = x[n] - ((before.amplitude * ub).real() + before.dc);
        const double ea = x[n] - ((after.amplitude * ua).real() + after.dc);
        running += eb * eb - ea * ea;
        if (running < best) {
            best = running;
            bestFrame = first + n + 1;
        }
        ub *= tb;
        ua *= ta;
    }
    return bestFrame;
}

int64_t FramesOfPhaseStep(double phaseStep, double omega, double tolerance, int64_t maxFrames) {
    for (int64_t k = 1; k <= maxFrames; ++k) {
        const double turn = omega * static_cast<double>(k);
        const double dropMiss = std::abs(Wrapped(phaseStep - turn));
        const double insertMiss = std::abs(Wrapped(phaseStep + turn));
        if (dropMiss <= tolerance || insertMiss <= tolerance)
            return dropMiss <= insertMiss ? k : -k;
    }
    const int64_t nearest = std::llround(Wrapped(phaseStep) / omega);
    if (nearest != 0) return nearest;
    return phaseStep >= 0.0 ? 1 : -1;
}

bool IsPhaseStep(std::complex<double> before, std::complex<double> after) {
    const double size = std::abs(before);
    if (size == 0.0) return false;
    const double phase = std::abs(std::arg(after / before));
    const double phasePart = 2.0 * std::sin(phase / 2.0);
    const double levelPart = std::abs(std::abs(after) / size - 1.0);
    return phasePart >= levelPart;
}

}  // namespace tonalyx::measurements
