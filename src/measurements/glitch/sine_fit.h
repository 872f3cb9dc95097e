// Least-squares fits of a sine of known frequency (with a DC offset) to a span
// of samples, and the refinement of that frequency from the phases of the
// span's two halves. Pure functions; any thread; allocate nothing.
#pragma once

#include <complex>

namespace tonalyx::measurements {

// x[n] ~ Re(amplitude * e^(j omega n)) + dc for n = 0 .. count-1.
struct SineFit {
    bool ok = false;                 // false when the span cannot determine a sine (too short)
    std::complex<double> amplitude;  // peak amplitude and phase at the span's first sample
    double dc = 0.0;
    double residualRms = 0.0;
    double residualPeak = 0.0;
};

SineFit FitSine(const double* x, int count, double omega);

// The frequency (rad per sample) near `omega` that best explains x: the phase
// the tone gains from the first half of the span to the second, against what
// `omega` predicts, in `rounds` rounds. The gain is unambiguous for a tone
// less than 1 / count cycles per sample away (10 Hz for a span of 0.1 s).
double RefineFrequency(const double* x, int count, double omega, int rounds = 3);

}  // namespace tonalyx::measurements
