// Spectrum analyser: a radix-2 decimation-in-time transform over 4096 samples,
// without a window or with a Hann or Blackman-Harris window, scaled to peak
// amplitude. Runs on the pump thread with the engine's lock held.
#include "spectrum.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tonalyx::dsp {

namespace {

constexpr int Stages = 12;            // 2^12 = FftSize
constexpr double TwiddlePi = 3.1416;  // the step angle's pi, as the analyser has always used it
constexpr double MagnitudeScale = 2.0 / FftSize;  // peak amplitude of a sine on a bin

static_assert(1 << Stages == FftSize);

// Work arrays of one channel, positions 1..FftSize (entry 0 unused).
struct Channel {
    std::array<float, FftSize + 1> re;
    std::array<float, FftSize + 1> im;
};

// Window coefficients for the samples 1..4096 (entry 0 unused), periodic
// (the DFT-even form), and the factor that gives a windowed sine on a bin its
// amplitude back: FftSize / sum of the coefficients (1 / coherent gain).
struct WindowTable {
    std::array<float, FftSize + 1> w{};
    double amplitudeFactor = 1.0;
};

// Hann: 0.5 - 0.5 cos. Blackman-Harris, 4 terms (-92 dB side lobes,
// F. J. Harris 1978): 0.35875 - 0.48829 cos + 0.14128 cos 2x - 0.01168 cos 3x.
WindowTable MakeWindow(AnalysisWindow kind) {
    WindowTable table;
    double sum = 0.0;
    for (int n = 0; n < FftSize; ++n) {
        const double x = 2.0 * std::numbers::pi * n / FftSize;
        const double w = kind == AnalysisWindow::Hann
                             ? 0.5 - 0.5 * std::cos(x)
                             : 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) -
                                   0.01168 * std::cos(3 * x);
        table.w[n + 1] = static_cast<float>(w);
        sum += w;
    }
    table.amplitudeFactor = FftSize / sum;
    return table;
}

// Made before the pump runs (static initialisation), never on its thread.
const WindowTable HannTable = MakeWindow(AnalysisWindow::Hann);
const WindowTable BlackmanHarrisTable = MakeWindow(AnalysisWindow::BlackmanHarris);

// The table of a window; none for the rectangular one.
const WindowTable* TableOf(AnalysisWindow kind) {
    switch (kind) {
        case AnalysisWindow::Hann:
            return &HannTable;
        case AnalysisWindow::BlackmanHarris:
            return &BlackmanHarrisTable;
        default:
            return nullptr;
    }
}

// Loads entries 1..4096 of `row` in bit-reversed order: position p receives
// sample q where p - 1 and q - 1 are each other's 12-bit reversal; with a
// window, sample q is first multiplied by its coefficient.
void LoadBitReversed(const int16_t* row, Channel& x, const WindowTable* window) {
    const auto sample = [row, window](int q) {
        return window ? static_cast<float>(row[q] * window->w[q]) : static_cast<float>(row[q]);
    };
    int j = 1;
    for (int i = 1; i < FftSize; ++i) {
        if (j >= i) {
            x.re[i] = sample(j);
            x.re[j] = sample(i);
        }
        int k = FftSize / 2;
        while (k < j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
    x.re[FftSize] = sample(FftSize);
    std::fill(x.im.begin(), x.im.end(), 0.0f);
}

// In-place butterflies; one twiddle recurrence per stage in double precision,
// results stored as single floats.
void Transform(Channel& x) {
    for (int l = 1; l <= Stages; ++l) {
        const int le = 1 << l;
        const int half = le / 2;
        const double wr = std::cos(TwiddlePi / half);
        const double wi = -std::sin(TwiddlePi / half);
        double ur = 1.0, ui = 0.0;
        for (int m = 1; m <= half; ++m) {
            for (int i = m; i <= FftSize; i += le) {
                const int ip = i + half;
                const double tr = x.re[ip] * ur - x.im[ip] * ui;
                const double ti = x.re[ip] * ui + x.im[ip] * ur;
                x.re[ip] = static_cast<float>(x.re[i] - tr);
                x.im[ip] = static_cast<float>(x.im[i] - ti);
                x.re[i] = static_cast<float>(x.re[i] + tr);
                x.im[i] = static_cast<float>(x.im[i] + ti);
            }
            const double nr = ur * wr - ui * wi;
            ui = ur * wi + ui * wr;
            ur = nr;
        }
    }
}

// Highest bin to compute: MaxBin, kept inside the spectrum rows and the transform.
int LastBinLocked(const Engine& engine) {
    return std::clamp(engine.format.maxBin, -1, std::min(SpectrumRowSize - 1, FftSize - 1));
}

// Transforms one channel of a source row and writes bins 0..last of `out`. A
// block equal to the one `memo` (the engine's last transformed input of that
// channel) holds, a steady generator tone with whole periods per block or a
// silent input, gets the same bins without another transform.
void ChannelSpectrum(AnalysisWindow kind, const int16_t* row, Channel& x, float* out, int last,
                     SpectrumMemo* memo) {
    if (memo && memo->last == last && memo->window == kind &&
        std::equal(row, row + FftSize + 1, memo->input)) {
        std::copy_n(memo->bins, last + 1, out);
        return;
    }
    const WindowTable* window = TableOf(kind);
    LoadBitReversed(row, x, window);
    Transform(x);
    // Without a window the arithmetic is the analyser's own, to the bit.
    const double scale = window ? MagnitudeScale * window->amplitudeFactor : MagnitudeScale;
    for (int k = 0; k <= last; ++k) {
        const float re = static_cast<float>(x.re[k + 1] * scale);
        const float im = static_cast<float>(x.im[k + 1] * scale);
        out[k] = static_cast<float>(std::sqrt(double(re) * re + double(im) * im));
    }
    if (memo) {
        std::copy_n(row, FftSize + 1, memo->input);
        std::copy_n(out, last + 1, memo->bins);
        memo->last = last;
        memo->window = kind;
    }
}

// Folds the source's new spectra into its running mean. The shared count
// (shown in the window) advances for every block of either source; the
// mean is weighted by the source's own count, so that with two sources the
// weights of each mean still add up to 1.
void FoldIntoAverageLocked(Engine& engine, int s, int last) {
    ++engine.spectra.averageCount;
    const double count = ++engine.spectra.sourceAverageCount[s];
    const float* spectra[3] = {nullptr, engine.spectra.left[s], engine.spectra.right[s]};
    for (int c = 1; c <= 2; ++c) {
        float* mean = engine.spectra.average[s][c];
        for (int k = 0; k <= last; ++k)
            mean[k] = static_cast<float>(((count - 1.0) * mean[k] + spectra[c][k]) / count);
    }
}

}  // namespace

void AnalyseSpectrumLocked(Engine& engine, int s) {
    Channel work;  // 32 KiB on the stack, reused for the second channel
    const int last = LastBinLocked(engine);
    const bool kept = s == 1 || s == 2;
    const AnalysisWindow kind = engine.display.spectrumWindow;
    ChannelSpectrum(kind, engine.samples.left[s], work, engine.spectra.left[s], last,
                    kept ? &engine.dsp.spectrum[s][0] : nullptr);
    ChannelSpectrum(kind, engine.samples.right[s], work, engine.spectra.right[s], last,
                    kept ? &engine.dsp.spectrum[s][1] : nullptr);
    if (engine.measurements.averageRunning) FoldIntoAverageLocked(engine, s, last);
}

void BuildBinTable(Engine& engine) {
    const int last = std::clamp(engine.format.maxBin, -1, SpectrumRowSize - 1);
    for (int k = 0; k <= last; ++k) {
        const float freq = static_cast<float>(k * engine.format.binWidth);
        engine.spectra.binFreq[1][k] = freq;
        engine.spectra.binFreq[2][k] = freq;
    }
}

}  // namespace tonalyx::dsp
