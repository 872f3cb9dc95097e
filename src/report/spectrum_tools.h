// Double-precision spectra for the loopback report: the 7-term Blackman-Harris
// window, power spectra through FFTW3, tone power in a window lobe with the
// noise beside it taken off, weighted band power, tone phasors and marker
// correlation. Any thread (FFTW's planner is serialised inside).
#pragma once

#include "report/weighting.h"

#include <complex>
#include <span>
#include <vector>

namespace tonalyx::report {

inline constexpr const char* ReportWindowName = "7-term Blackman-Harris";
// Half-width, in bins, of the window's main lobe is 7; a tone's power is summed
// over this many bins on each side of its centre.
inline constexpr int ToneLobeBins = 10;
// Bins each side, beyond a lobe, that the noise under it is taken from.
inline constexpr int NoiseSpanBins = 60;

// Power per bin, one-sided and scaled so that the bins of a sine's lobe add up
// to its mean square (A^2 / 2) and the bins of a band add up to the mean
// square of the noise in it.
struct PowerSpectrum {
    int rate = 44100;
    long long length = 0;  // FFT length N
    double binHz = 0.0;
    std::vector<double> power;  // bins 0 .. N/2

    double BinOf(double hz) const { return hz / binHz; }
    // Mean square of the tone at `hz`: the lobe's bins less the noise floor
    // estimated from the bins beside the lobe (that noise's share of the lobe
    // in *noise when asked). Never below 0.
    double TonePower(double hz, int lobe = ToneLobeBins, bool subtractNoise = true,
                     double* noise = nullptr) const;
    // The mean noise power per bin beside the lobe at `hz`: the average of
    // the NoiseSpanBins bins each side of it, less any that a neighbouring
    // tone lifts far above the rest; with the number of independent bins
    // that average stands for.
    double NoiseBeside(double hz, int lobe = ToneLobeBins, double* effectiveBins = nullptr) const;
    // Mean square in [lowHz, highHz] under `weighting`, with the lobes of
    // `excludedHz` left out.
    double BandPower(double lowHz, double highHz, Weighting weighting,
                     const std::vector<double>& excludedHz = {}) const;
    // The mean noise power per bin in [lowHz, highHz] outside the lobes of
    // `excludedHz`, from the median of those bins (the median of a
    // chi-square-2 variable is ln 2 times its mean); 0 when no bin is left.
    double NoiseDensity(double lowHz, double highHz,
                        const std::vector<double>& excludedHz = {}) const;
};

// `length` frames of `samples` from `first` (frames outside read as 0),
// windowed and transformed.
PowerSpectrum MakePowerSpectrum(std::span<const double> samples, long long first, long long length,
                                int rate);

// The average of the power spectra of `segment`-frame windows that step by a
// quarter of `segment` through the `length` frames from `first` (Welch): the
// noise figures, whose spread it keeps small.
PowerSpectrum MakeAveragedPowerSpectrum(std::span<const double> samples, long long first,
                                        long long length, long long segment, int rate);

// The window, `length` points (periodic form); kept once made.
const std::vector<double>& ReportWindow(long long length);
// The window's equivalent noise bandwidth in bins (about 2.63): a tone's
// peak bin holds 1 / this share of its power.
double ReportWindowNoiseBandwidth();
// sum(w^4) N / sum(w^2)^2: how much a noise's cross term with a tone adds
// to the spread of the tone's power, in bins of that noise.
double ReportWindowCrossFactor();
// Correlation of the powers of two bins `distance` apart in a noise-only
// spectrum through the window (1 at 0, falling to 0 beyond 12 bins).
double ReportWindowBinCorrelation(int distance);

// Windowed Fourier sum at `hz` over `length` frames from `first`, with the
// phase referred to frame 0 of `samples`, so that two windows of one steady
// tone differ in phase only by the tone's frequency error.
std::complex<double> ToneAt(std::span<const double> samples, long long first, long long length,
                            double hz, int rate);

// Cross-correlation of `signal` with `pattern` at every lag 0 .. signal size
// - 1, block by block (overlap-save), so its cost grows with the signal's
// length alone.
std::vector<double> CrossCorrelate(std::span<const double> signal, std::span<const double> pattern);
// The sum of the squares of both signals' correlations with `pattern`, lag
// by lag: where the pattern is, whatever its sign in either signal.
std::vector<double> CrossCorrelationEnergy(std::span<const double> first,
                                           std::span<const double> second,
                                           std::span<const double> pattern);

// 10 log10 with a floor at -400 dB for a power of 0.
double PowerDb(double ratio);

}  // namespace tonalyx::report
