// A sound path in double precision for the analysis tests: the sequence
// rendered with a delay (a fraction of a frame allowed) and a clock offset,
// then leakage between channels, a memoryless polynomial, gain, a first-order
// low-pass, Gaussian noise, channel faults (swap, inversion, a dead channel,
// a DC offset), clipping, and faults in time (frames dropped, repeated,
// zeroed, silence put in, a click), each optional. Also the analytic line
// amplitudes of tones through the polynomial.
#pragma once

#include "report/test_sequence.h"

#include <map>
#include <vector>

namespace tonalyx::report {

// A fault in time, at a capture frame.
struct TimeFault {
    enum Kind { Drop, Repeat, Zero, InsertSilence, Click } kind;
    long long frame;
    long long frames = 1;
    double clickValue = 0.5;  // added to the sample, for a click
};

struct SyntheticPath {
    double gainDb = 0.0;
    double delay = 300;                   // frames, may hold a fraction
    double h2Db = -400.0, h3Db = -400.0;  // harmonic of a full-scale sine
    double crosstalkDb = -400.0;
    double noiseDbfs = -400.0;
    double lowpassHz = 0.0;  // 0: none
    double driftPpm = 0.0;
    double timeScale = 0.0;  // overrides the drift when set
    bool clip = false;
    long long dropAt = -1;            // capture frame of a lost block of 4410 frames
    std::vector<TimeFault> faults{};  // applied in order, on both channels
    bool swap = false;
    bool invert[2] = {false, false};
    double channelGainDb[2] = {0.0, 0.0};
    double dcOffset[2] = {0.0, 0.0};
    unsigned noiseSeed = 7;
};

StereoSignal RenderThroughPath(const SequenceLayout& layout, const SyntheticPath& path);

// Applies the time faults to both channels.
void ApplyTimeFaults(StereoSignal& s, const std::vector<TimeFault>& faults);

// Polynomial coefficients of the path: y = x + a2 x^2 + a3 x^3.
double PolynomialA2(double h2Db);
double PolynomialA3(double h3Db);

// Lines of p(a sin(2 pi f1 t) + b sin(2 pi f2 t)) with p(x) = x + a2 x^2 + a3 x^3:
// amplitude by frequency in whole Hz (positive frequencies only).
std::map<long long, double> PolynomialLines(double a, double f1, double b, double f2, double a2,
                                            double a3);

// The A-weighting power gain, written out again independently of the engine.
double ReferenceAWeight(double hz);

// |H| of the bilinear first-order low-pass with prewarped corner.
double LowpassMagnitude(double hz, double cornerHz, int rate);

}  // namespace tonalyx::report
