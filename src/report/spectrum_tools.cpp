// Window, FFTW3 spectra, tone and band power, correlation and A-weighting.
#include "report/spectrum_tools.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

namespace tonalyx::report {

namespace {

std::mutex& PlannerMutex() {
    static std::mutex mutex;
    return mutex;
}

// Coefficients of the 7-term Blackman-Harris window (side lobes near -180 dB).
constexpr double WindowTerms[7] = {0.27105140069342, 0.43329793923448, 0.21812299954311,
                                   0.06592544638803, 0.01081174209837, 0.00077658482522,
                                   0.00001388721735};

size_t GoodFftSize(size_t n) {
    size_t size = 1;
    while (size < n) size <<= 1;
    return size;
}

// Real-to-complex transform of `in` (size n, destroyed).
std::vector<std::complex<double>> RealFft(std::vector<double>& in) {
    const int n = static_cast<int>(in.size());
    std::vector<std::complex<double>> out(static_cast<size_t>(n / 2 + 1));
    fftw_plan plan;
    {
        std::lock_guard lock(PlannerMutex());
        plan = fftw_plan_dft_r2c_1d(n, in.data(), reinterpret_cast<fftw_complex*>(out.data()),
                                    FFTW_ESTIMATE);
    }
    fftw_execute(plan);
    std::lock_guard lock(PlannerMutex());
    fftw_destroy_plan(plan);
    return out;
}

std::vector<double> InverseRealFft(std::vector<std::complex<double>>& in, int n) {
    std::vector<double> out(static_cast<size_t>(n));
    fftw_plan plan;
    {
        std::lock_guard lock(PlannerMutex());
        plan = fftw_plan_dft_c2r_1d(n, reinterpret_cast<fftw_complex*>(in.data()), out.data(),
                                    FFTW_ESTIMATE);
    }
    fftw_execute(plan);
    std::lock_guard lock(PlannerMutex());
    fftw_destroy_plan(plan);
    return out;
}

}  // namespace

const std::vector<double>& ReportWindow(long long length) {
    // The analysis asks for a handful of lengths, many times over.
    static std::mutex mutex;
    static std::map<long long, std::vector<double>> windows;
    std::lock_guard lock(mutex);
    std::vector<double>& w = windows[length];
    if (static_cast<long long>(w.size()) == length) return w;
    w.resize(static_cast<size_t>(length));
    for (long long n = 0; n < length; ++n) {
        const double x = 2.0 * std::numbers::pi * static_cast<double>(n) / length;
        double v = 0.0;
        for (int k = 0; k < 7; ++k) v += ((k & 1) ? -1.0 : 1.0) * WindowTerms[k] * std::cos(k * x);
        w[n] = v;
    }
    return w;
}

namespace {

// The window's figures do not depend on its length (it is periodic): they
// are taken once from a long one.
constexpr long long FigureLength = 1 << 14;

}  // namespace

double ReportWindowNoiseBandwidth() {
    static const double bandwidth = [] {
        const std::vector<double>& w = ReportWindow(FigureLength);
        double sum = 0.0, squares = 0.0;
        for (double v : w) sum += v, squares += v * v;
        return static_cast<double>(FigureLength) * squares / (sum * sum);
    }();
    return bandwidth;
}

double ReportWindowCrossFactor() {
    static const double factor = [] {
        const std::vector<double>& w = ReportWindow(FigureLength);
        double squares = 0.0, fourths = 0.0;
        for (double v : w) squares += v * v, fourths += v * v * v * v;
        return static_cast<double>(FigureLength) * fourths / (squares * squares);
    }();
    return factor;
}

double ReportWindowBinCorrelation(int distance) {
    // Two bins of windowed white noise correlate as the transform of the
    // squared window at their distance; their powers as its square.
    static const std::vector<double> correlation = [] {
        const std::vector<double>& w = ReportWindow(FigureLength);
        std::vector<double> c;
        double zero = 0.0;
        for (double v : w) zero += v * v;
        for (int m = 0; m <= 16; ++m) {
            std::complex<double> sum = 0.0;
            for (long long n = 0; n < FigureLength; ++n)
                sum += w[n] * w[n] *
                       std::polar(1.0, -2.0 * std::numbers::pi * m * static_cast<double>(n) /
                                           FigureLength);
            c.push_back(std::norm(sum) / (zero * zero));
        }
        return c;
    }();
    const int m = std::abs(distance);
    return m < static_cast<int>(correlation.size()) ? correlation[m] : 0.0;
}

PowerSpectrum MakePowerSpectrum(std::span<const double> samples, long long first, long long length,
                                int rate) {
    const std::vector<double>& w = ReportWindow(length);
    std::vector<double> in(static_cast<size_t>(length));
    double windowEnergy = 0.0;
    const long long size = static_cast<long long>(samples.size());
    for (long long n = 0; n < length; ++n) {
        const long long i = first + n;
        in[n] = (i >= 0 && i < size ? samples[i] : 0.0) * w[n];
        windowEnergy += w[n] * w[n];
    }
    const auto spectrum = RealFft(in);
    PowerSpectrum result;
    result.rate = rate;
    result.length = length;
    result.binHz = static_cast<double>(rate) / length;
    result.power.resize(spectrum.size());
    const double scale = 2.0 / (static_cast<double>(length) * windowEnergy);
    for (size_t k = 0; k < spectrum.size(); ++k) result.power[k] = std::norm(spectrum[k]) * scale;
    // Bin 0 (and N/2 for even N) has no mirror image.
    result.power[0] *= 0.5;
    if (length % 2 == 0) result.power.back() *= 0.5;
    return result;
}

PowerSpectrum MakeAveragedPowerSpectrum(std::span<const double> samples, long long first,
                                        long long length, long long segment, int rate) {
    PowerSpectrum sum;
    int count = 0;
    for (long long at = first; at + segment <= first + length; at += segment / 4, ++count) {
        PowerSpectrum one = MakePowerSpectrum(samples, at, segment, rate);
        if (count == 0) {
            sum = std::move(one);
            continue;
        }
        for (size_t k = 0; k < sum.power.size(); ++k) sum.power[k] += one.power[k];
    }
    for (double& p : sum.power) p /= std::max(count, 1);
    return sum;
}

double PowerSpectrum::NoiseBeside(double hz, int lobe, double* effectiveBins) const {
    const long long last = static_cast<long long>(power.size()) - 1;
    const long long centre = std::llround(BinOf(hz));
    std::vector<double> beside;
    for (long long d = lobe + 3; d <= lobe + 3 + NoiseSpanBins; ++d)
        for (long long k : {centre - d, centre + d})
            if (k >= 1 && k <= last) beside.push_back(power[k]);
    if (effectiveBins) *effectiveBins = 0.0;
    if (beside.empty()) return 0.0;
    // A neighbouring tone's lobe stands far above the noise: bins above
    // ten times the median are left out, the rest averaged.
    std::vector<double> sorted = beside;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double limit = 10.0 * sorted[sorted.size() / 2];
    double sum = 0.0;
    int kept = 0;
    for (double p : beside)
        if (p <= limit) sum += p, ++kept;
    if (kept == 0) return 0.0;
    // Neighbouring bins of windowed noise are not independent.
    double correlation = 0.0;
    for (int m = -16; m <= 16; ++m) correlation += ReportWindowBinCorrelation(m);
    if (effectiveBins) *effectiveBins = kept / correlation;
    return sum / kept;
}

double PowerSpectrum::TonePower(double hz, int lobe, bool subtractNoise, double* noiseShare) const {
    const long long last = static_cast<long long>(power.size()) - 1;
    const long long centre = std::llround(BinOf(hz));
    if (noiseShare) *noiseShare = 0.0;
    if (centre < 0 || centre > last) return 0.0;
    double sum = 0.0;
    for (long long k = std::max(0LL, centre - lobe); k <= std::min(last, centre + lobe); ++k)
        sum += power[k];
    if (!subtractNoise) return sum;
    const double noise = NoiseBeside(hz, lobe);
    if (noiseShare) *noiseShare = noise * (2 * lobe + 1);
    return std::max(0.0, sum - noise * (2 * lobe + 1));
}

namespace {

// True for bin k inside the lobe of one of `excludedHz`.
bool InExcludedLobe(const PowerSpectrum& s, long long k, const std::vector<double>& excludedHz) {
    for (double hz : excludedHz)
        if (std::llabs(k - std::llround(s.BinOf(hz))) <= ToneLobeBins) return true;
    return false;
}

}  // namespace

double PowerSpectrum::BandPower(double lowHz, double highHz, Weighting weighting,
                                const std::vector<double>& excludedHz) const {
    const long long last = static_cast<long long>(power.size()) - 1;
    const long long from = std::max(1LL, static_cast<long long>(std::ceil(BinOf(lowHz))));
    const long long to = std::min(last, static_cast<long long>(std::floor(BinOf(highHz))));
    double sum = 0.0;
    for (long long k = from; k <= to; ++k) {
        if (InExcludedLobe(*this, k, excludedHz)) continue;
        sum += weighting == Weighting::None ? power[k]
                                            : power[k] * WeightingPower(weighting, k * binHz);
    }
    return sum;
}

double PowerSpectrum::NoiseDensity(double lowHz, double highHz,
                                   const std::vector<double>& excludedHz) const {
    const long long last = static_cast<long long>(power.size()) - 1;
    const long long from = std::max(1LL, static_cast<long long>(std::ceil(BinOf(lowHz))));
    const long long to = std::min(last, static_cast<long long>(std::floor(BinOf(highHz))));
    std::vector<double> bins;
    for (long long k = from; k <= to; ++k)
        if (!InExcludedLobe(*this, k, excludedHz)) bins.push_back(power[k]);
    if (bins.empty()) return 0.0;
    std::nth_element(bins.begin(), bins.begin() + bins.size() / 2, bins.end());
    return bins[bins.size() / 2] / std::numbers::ln2;
}

std::complex<double> ToneAt(std::span<const double> samples, long long first, long long length,
                            double hz, int rate) {
    const std::vector<double>& w = ReportWindow(length);
    std::complex<double> sum = 0.0;
    const double omega = 2.0 * std::numbers::pi * hz / rate;
    const long long size = static_cast<long long>(samples.size());
    // The phasor turns frame by frame and is set afresh now and then, so
    // its rounding does not pile up.
    const std::complex<double> step = std::polar(1.0, -omega);
    std::complex<double> turn;
    for (long long n = 0; n < length; ++n) {
        const long long i = first + n;
        if ((n & 1023) == 0) turn = std::polar(1.0, -omega * static_cast<double>(i));
        if (i >= 0 && i < size) sum += samples[i] * w[n] * turn;
        turn *= step;
    }
    return sum;
}

namespace {

// Overlap-save correlation of `signal` with the pattern whose spectrum (of
// length n, pattern m long) is given; `take(at, lags, count)` receives the
// lags at .. at + count - 1.
template <typename Take>
void CorrelateInBlocks(std::span<const double> signal,
                       const std::vector<std::complex<double>>& patternSpectrum, size_t n, size_t m,
                       Take take) {
    const size_t hop = n - m + 1;  // lags each block gives
    std::vector<double> block(n);
    for (size_t at = 0; at < signal.size(); at += hop) {
        const size_t count = std::min(n, signal.size() - at);
        std::fill(block.begin(), block.end(), 0.0);
        std::copy(signal.begin() + static_cast<std::ptrdiff_t>(at),
                  signal.begin() + static_cast<std::ptrdiff_t>(at + count), block.begin());
        auto spectrum = RealFft(block);
        for (size_t k = 0; k < spectrum.size(); ++k)
            spectrum[k] *= std::conj(patternSpectrum[k]) / static_cast<double>(n);
        const auto lags = InverseRealFft(spectrum, static_cast<int>(n));
        take(at, lags, std::min(hop, signal.size() - at));
    }
}

std::vector<std::complex<double>> PatternSpectrum(std::span<const double> pattern, size_t n) {
    std::vector<double> padded(n, 0.0);
    std::copy(pattern.begin(), pattern.end(), padded.begin());
    return RealFft(padded);
}

}  // namespace

std::vector<double> CrossCorrelate(std::span<const double> signal,
                                   std::span<const double> pattern) {
    const size_t m = pattern.size();
    const size_t n = GoodFftSize(4 * std::max<size_t>(m, 1));
    std::vector<double> c(signal.size(), 0.0);
    CorrelateInBlocks(signal, PatternSpectrum(pattern, n), n, m,
                      [&](size_t at, const std::vector<double>& lags, size_t count) {
                          std::copy(lags.begin(), lags.begin() + static_cast<std::ptrdiff_t>(count),
                                    c.begin() + static_cast<std::ptrdiff_t>(at));
                      });
    return c;
}

std::vector<double> CrossCorrelationEnergy(std::span<const double> first,
                                           std::span<const double> second,
                                           std::span<const double> pattern) {
    const size_t m = pattern.size();
    const size_t n = GoodFftSize(4 * std::max<size_t>(m, 1));
    const auto patternSpectrum = PatternSpectrum(pattern, n);
    std::vector<double> energy(std::max(first.size(), second.size()), 0.0);
    for (std::span<const double> signal : {first, second})
        CorrelateInBlocks(signal, patternSpectrum, n, m,
                          [&](size_t at, const std::vector<double>& lags, size_t count) {
                              for (size_t j = 0; j < count; ++j)
                                  energy[at + j] += lags[j] * lags[j];
                          });
    return energy;
}

double PowerDb(double ratio) { return ratio > 0.0 ? 10.0 * std::log10(ratio) : -400.0; }

}  // namespace tonalyx::report
