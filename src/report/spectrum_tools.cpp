// Window, FFTW3 spectra, tone and band power, correlation and A-weighting.
#include "report/spectrum_tools.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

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

std::vector<double> ReportWindow(long long length) {
    std::vector<double> w(static_cast<size_t>(length));
    for (long long n = 0; n < length; ++n) {
        const double x = 2.0 * std::numbers::pi * static_cast<double>(n) / length;
        double v = 0.0;
        for (int k = 0; k < 7; ++k) v += ((k & 1) ? -1.0 : 1.0) * WindowTerms[k] * std::cos(k * x);
        w[n] = v;
    }
    return w;
}

PowerSpectrum MakePowerSpectrum(const std::vector<double>& samples, long long first,
                                long long length, int rate) {
    const std::vector<double> w = ReportWindow(length);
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

PowerSpectrum MakeAveragedPowerSpectrum(const std::vector<double>& samples, long long first,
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

double PowerSpectrum::TonePower(double hz, int lobe, bool subtractNoise, double* noiseShare) const {
    const long long last = static_cast<long long>(power.size()) - 1;
    const long long centre = std::llround(BinOf(hz));
    if (noiseShare) *noiseShare = 0.0;
    if (centre < 0 || centre > last) return 0.0;
    double sum = 0.0;
    for (long long k = std::max(0LL, centre - lobe); k <= std::min(last, centre + lobe); ++k)
        sum += power[k];
    if (!subtractNoise) return sum;
    // Noise per bin from the bins just outside the lobe, on both sides: the
    // median, which a neighbouring tone's lobe does not move much.
    std::vector<double> beside;
    for (long long k = centre - 4 * lobe; k <= centre + 4 * lobe; ++k) {
        if (k < 1 || k > last || std::llabs(k - centre) <= lobe + 2) continue;
        beside.push_back(power[k]);
    }
    double noise = 0.0;
    if (!beside.empty()) {
        std::nth_element(beside.begin(), beside.begin() + beside.size() / 2, beside.end());
        // The median of an exponential (chi-square 2) variable is ln 2 times its mean.
        noise = beside[beside.size() / 2] / std::numbers::ln2;
    }
    if (noiseShare) *noiseShare = noise * (2 * lobe + 1);
    return std::max(0.0, sum - noise * (2 * lobe + 1));
}

double PowerSpectrum::BandPower(double lowHz, double highHz, bool aWeighted,
                                const std::vector<double>& excludedHz) const {
    const long long last = static_cast<long long>(power.size()) - 1;
    const long long from = std::max(1LL, static_cast<long long>(std::ceil(BinOf(lowHz))));
    const long long to = std::min(last, static_cast<long long>(std::floor(BinOf(highHz))));
    double sum = 0.0;
    for (long long k = from; k <= to; ++k) {
        bool excluded = false;
        for (double hz : excludedHz)
            if (std::llabs(k - std::llround(BinOf(hz))) <= ToneLobeBins) excluded = true;
        if (excluded) continue;
        sum += aWeighted ? power[k] * AWeightPower(k * binHz) : power[k];
    }
    return sum;
}

std::complex<double> ToneAt(const std::vector<double>& samples, long long first, long long length,
                            double hz, int rate) {
    const std::vector<double> w = ReportWindow(length);
    std::complex<double> sum = 0.0;
    const double omega = 2.0 * std::numbers::pi * hz / rate;
    const long long size = static_cast<long long>(samples.size());
    for (long long n = 0; n < length; ++n) {
        const long long i = first + n;
        if (i < 0 || i >= size) continue;
        sum += samples[i] * w[n] * std::polar(1.0, -omega * static_cast<double>(i));
    }
    return sum;
}

std::vector<double> CrossCorrelate(const std::vector<double>& signal,
                                   const std::vector<double>& pattern) {
    const size_t n = GoodFftSize(signal.size() + pattern.size());
    std::vector<double> a(n, 0.0), b(n, 0.0);
    std::copy(signal.begin(), signal.end(), a.begin());
    std::copy(pattern.begin(), pattern.end(), b.begin());
    auto fa = RealFft(a);
    const auto fb = RealFft(b);
    for (size_t k = 0; k < fa.size(); ++k) fa[k] *= std::conj(fb[k]) / static_cast<double>(n);
    auto c = InverseRealFft(fa, static_cast<int>(n));
    c.resize(signal.size());
    return c;
}

double AWeightPower(double hz) {
    const double f2 = hz * hz;
    auto ra = [](double f2) {
        const double num = 12194.0 * 12194.0 * f2 * f2;
        const double den = (f2 + 20.6 * 20.6) *
                           std::sqrt((f2 + 107.7 * 107.7) * (f2 + 737.9 * 737.9)) *
                           (f2 + 12194.0 * 12194.0);
        return num / den;
    };
    const double gain = ra(f2) / ra(1000.0 * 1000.0);
    return gain * gain;
}

double PowerDb(double ratio) {
    return ratio > 0.0 ? 10.0 * std::log10(ratio) : -400.0;
}
