// A sound path in double precision for the analysis tests: the sequence
// rendered with a delay and a clock offset, then leakage between channels, a
// memoryless polynomial, gain, a first-order low-pass, Gaussian noise,
// clipping and a lost block, each optional. Also the analytic line amplitudes
// of tones through the polynomial.
#pragma once

#include "report/test_sequence.h"

#include <map>

struct SyntheticPath {
    double gainDb = 0.0;
    long long delay = 300;
    double h2Db = -400.0, h3Db = -400.0;  // harmonic of a full-scale sine
    double crosstalkDb = -400.0;
    double noiseDbfs = -400.0;
    double lowpassHz = 0.0;  // 0: none
    double driftPpm = 0.0;
    double timeScale = 0.0;  // overrides the drift when set
    bool clip = false;
    long long dropAt = -1;  // capture frame of a lost block of 4410 frames
};

StereoSignal RenderThroughPath(const SequenceLayout& layout, const SyntheticPath& path);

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
