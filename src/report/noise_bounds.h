// Products (harmonics, intermodulation products, leaked tones) measured
// against the noise under them: the power in the window lobe less the noise's
// share, whether it rises above the noise, an upper bound when it does not,
// and the spread of the estimate; and the figures built from them (a power
// ratio, a sum of powers, a sum of amplitudes). Pure functions; any thread.
#pragma once

#include "report/report_results.h"
#include "report/spectrum_tools.h"

#include <span>

namespace tonalyx::report {

// A product is stated as a number when its lobe holds more than noise alone
// gives in 999 of 1000 cases (a report looks at some fifty products); otherwise
// as an upper bound at 95 %.
inline constexpr double ProductRiseConfidence = 0.999;
inline constexpr double BoundConfidence = 0.95;
// Uncertainty is stated at 95 % where it exceeds this.
inline constexpr double StatedUncertaintyDb = 0.1;

struct ProductPower {
    double power = 0.0;        // mean square of the product, noise taken off (>= 0)
    double lobe = 0.0;         // all the lobe holds
    double noise = 0.0;        // the noise's expected share of the lobe
    double dof = 2.0;          // degrees of freedom of that share (chi-square)
    double noiseSpread = 0.0;  // standard deviation of the estimate of `noise`
    double crossPerPower =
        0.0;                // variance of the product's cross term with the noise, per unit power
    double variance = 0.0;  // of `power`
    bool rises = false;     // above the noise at ProductRiseConfidence
    bool silent = false;    // the lobe holds exactly nothing
    // The most the product can be at BoundConfidence: the lobe less the
    // least the noise in it gives at that confidence, taking the noise's
    // estimate and the product's cross term with it into account (at least
    // what a noise excursion at that confidence could hide).
    double UpperBound() const;
};

// The product at `hz` in `spectrum`, summed over `lobe` bins each side.
ProductPower MeasureProduct(const PowerSpectrum& spectrum, double hz, int lobe = ToneLobeBins);

// Several products taken together as one (their powers added): THD, or the
// two sidebands of one order.
ProductPower CombineProducts(std::span<const ProductPower> products);

// The product relative to a reference power, in dB: a value when it rises
// above the noise, else an upper bound; digital silence as such.
Measured PowerRatioDb(const ProductPower& product, double referencePower);

// The sum of the products' amplitudes relative to a reference amplitude, in
// dB (the intermodulation figures of SMPTE RP120 / DIN 45403 and IEC
// 60268-3). An upper bound when a part that does not rise above the noise
// adds more than StatedUncertaintyDb to it.
Measured AmplitudeSumDb(std::span<const ProductPower> products, double referenceAmplitude);

// Root-sum-square of figures in dB (orders of distortion together), bound
// and uncertainty carried over the same way.
Measured RootSumSquareDb(std::span<const Measured> parts);

// The uncertainty at 95 % in dB of a power estimate with this variance,
// when it exceeds StatedUncertaintyDb.
std::optional<double> PowerUncertaintyDb(double power, double variance);

// Quantile of the chi-square distribution with `dof` degrees of freedom,
// divided by `dof` (Wilson-Hilferty).
double ChiSquareQuantileOverDof(double probability, double dof);

// 20 log10 of a ratio of amplitudes / 10 log10 of powers (finite input).
inline double AmplitudeDb(double ratio) { return 20.0 * std::log10(ratio); }

}  // namespace tonalyx::report
