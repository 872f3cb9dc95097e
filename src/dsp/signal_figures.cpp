// Peak, RMS, DC offset and the dominant tone of a recorded channel.
#include "signal_figures.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

namespace tonalyx::dsp {

namespace {

using Complex = std::complex<double>;

// In-place radix-2 transform of a power-of-two length.
void Transform(std::vector<Complex>& x) {
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(length);
        for (size_t k = 0; k < length / 2; ++k) {
            const Complex w = std::polar(1.0, angle * static_cast<double>(k));
            for (size_t start = 0; start < n; start += length) {
                const Complex u = x[start + k];
                const Complex v = x[start + k + length / 2] * w;
                x[start + k] = u + v;
                x[start + k + length / 2] = u - v;
            }
        }
    }
}

// |sum w[i] x[i] e^(-j 2 pi f i / rate)| for the windowed samples.
double Magnitude(const std::vector<double>& windowed, double hz, double rate) {
    constexpr size_t ExactEvery = 1024;  // the rotation is restarted exactly this often
    const double step = -2.0 * std::numbers::pi * hz / rate;
    const Complex rotation = std::polar(1.0, step);
    Complex sum = 0.0;
    Complex phase = 1.0;
    for (size_t i = 0; i < windowed.size(); ++i) {
        if (i % ExactEvery == 0) phase = std::polar(1.0, step * static_cast<double>(i));
        sum += windowed[i] * phase;
        phase *= rotation;
    }
    return std::abs(sum);
}

}  // namespace

double DbFs(double amplitude) {
    if (amplitude <= 0.0) return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(amplitude);
}

void ChannelLevels::Add(const float* samples, int64_t count) {
    if (count <= 0) return;
    if (count_ == 0) lowest_ = highest_ = samples[0];
    for (int64_t i = 0; i < count; ++i) {
        const double x = samples[i];
        sum_ += x;
        squares_ += x * x;
        peak_ = std::max(peak_, std::abs(x));
        lowest_ = std::min(lowest_, samples[i]);
        highest_ = std::max(highest_, samples[i]);
    }
    count_ += count;
}

SignalFigures ChannelLevels::Figures() const {
    SignalFigures figures;
    if (count_ <= 0) return figures;
    figures.peak = peak_;
    figures.dcOffset = sum_ / static_cast<double>(count_);
    figures.rms = std::sqrt(squares_ / static_cast<double>(count_));
    return figures;
}

SignalFigures AnalyseChannel(const float* samples, int64_t count, double sampleRate) {
    ChannelLevels levels;
    levels.Add(samples, count);
    SignalFigures figures = levels.Figures();
    if (levels.Varies()) FindTone(samples, count, sampleRate, &figures);
    return figures;
}

void FindTone(const float* samples, int64_t count, double sampleRate, SignalFigures* result) {
    if (count < 4) return;
    SignalFigures& figures = *result;
    // Hann-windowed, DC removed, over the searched stretch.
    const size_t n = static_cast<size_t>(std::min(count, ToneSearchFrames));
    double mean = 0.0;
    for (size_t i = 0; i < n; ++i) mean += samples[i];
    mean /= static_cast<double>(n);
    std::vector<double> windowed(n);
    double windowSum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double w =
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (static_cast<double>(i) + 0.5) /
                                 static_cast<double>(n));
        windowed[i] = w * (samples[i] - mean);
        windowSum += w;
    }

    // The coarse search: the largest bin of a transform at least as long as
    // the stretch (zero-padded), so its bins are no wider than 1/n.
    size_t length = 1;
    while (length < n) length <<= 1;
    std::vector<Complex> spectrum(length);
    std::copy(windowed.begin(), windowed.end(), spectrum.begin());
    Transform(spectrum);
    size_t best = 1;
    for (size_t k = 1; k < length / 2; ++k)
        if (std::norm(spectrum[k]) > std::norm(spectrum[best])) best = k;
    const double binHz = sampleRate / static_cast<double>(length);

    // The fine search: golden-section for the maximum between the bin's
    // neighbours (the main lobe of the Hann window is 4 bins wide).
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    double low = std::max(0.0, (static_cast<double>(best) - 1.0) * binHz);
    double high = (static_cast<double>(best) + 1.0) * binHz;
    double a = high - ratio * (high - low);
    double b = low + ratio * (high - low);
    double magA = Magnitude(windowed, a, sampleRate);
    double magB = Magnitude(windowed, b, sampleRate);
    constexpr double ToleranceHz = 1e-5;
    while (high - low > ToleranceHz) {
        if (magA < magB) {
            low = a;
            a = b;
            magA = magB;
            b = low + ratio * (high - low);
            magB = Magnitude(windowed, b, sampleRate);
        } else {
            high = b;
            b = a;
            magB = magA;
            a = high - ratio * (high - low);
            magA = Magnitude(windowed, a, sampleRate);
        }
    }
    figures.hasTone = true;
    figures.toneHz = (low + high) / 2.0;
    figures.toneAmplitude = 2.0 * Magnitude(windowed, figures.toneHz, sampleRate) / windowSum;
}

}  // namespace tonalyx::dsp
