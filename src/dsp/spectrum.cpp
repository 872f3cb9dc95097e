// Spectrum analyser: a radix-2 decimation-in-time transform over 4096 samples,
// no window, scaled to peak amplitude. Runs on the pump thread under AudioLock.
#include "spectrum.h"

#include "core/state.h"

#include <algorithm>
#include <array>
#include <cmath>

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

// Loads entries 1..4096 of `row` in bit-reversed order: position p receives
// sample q where p - 1 and q - 1 are each other's 12-bit reversal.
void LoadBitReversed(const int16_t* row, Channel& x) {
    int j = 1;
    for (int i = 1; i < FftSize; ++i) {
        if (j >= i) {
            x.re[i] = row[j];
            x.re[j] = row[i];
        }
        int k = FftSize / 2;
        while (k < j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
    x.re[FftSize] = row[FftSize];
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
int LastBin() {
    return std::clamp(MaxBin, -1, std::min(SpectrumRowSize - 1, FftSize - 1));
}

// The last transformed input of one channel of a source and its bins. A block
// equal to the previous one (a steady generator tone with whole periods per
// block, or a silent input) gets the same bins without another transform.
struct SpectrumMemo {
    int last = -2;  // -2: empty
    int16_t input[FftSize + 1];
    float bins[SpectrumRowSize];
};
SpectrumMemo Memos[3][2];  // [source][channel]; the pump's, under AudioLock

// Transforms one channel of a source row and writes bins 0..last of `out`.
void ChannelSpectrum(const int16_t* row, Channel& x, float* out, int last, SpectrumMemo* memo) {
    if (memo && memo->last == last && std::equal(row, row + FftSize + 1, memo->input)) {
        std::copy_n(memo->bins, last + 1, out);
        return;
    }
    LoadBitReversed(row, x);
    Transform(x);
    for (int k = 0; k <= last; ++k) {
        const float re = static_cast<float>(x.re[k + 1] * MagnitudeScale);
        const float im = static_cast<float>(x.im[k + 1] * MagnitudeScale);
        out[k] = static_cast<float>(std::sqrt(double(re) * re + double(im) * im));
    }
    if (memo) {
        std::copy_n(row, FftSize + 1, memo->input);
        std::copy_n(out, last + 1, memo->bins);
        memo->last = last;
    }
}

// Folds the source's new spectra into its running mean. The shared count
// (shown in the window) advances for every block of either source; the
// mean is weighted by the source's own count, so that with two sources the
// weights of each mean still add up to 1.
void FoldIntoAverage(int s, int last) {
    ++AverageCount;
    const double count = ++SourceAverageCount[s];
    const float* spectra[3] = {nullptr, SpectrumLeft[s], SpectrumRight[s]};
    for (int c = 1; c <= 2; ++c) {
        float* mean = SpectrumAverage[s][c];
        for (int k = 0; k <= last; ++k)
            mean[k] = static_cast<float>(((count - 1.0) * mean[k] + spectra[c][k]) / count);
    }
}

}  // namespace

void AnalyseSpectrum(int s) {
    Channel work;  // 32 KiB on the stack, reused for the second channel
    const int last = LastBin();
    const bool kept = s == 1 || s == 2;
    ChannelSpectrum(SamplesLeft[s], work, SpectrumLeft[s], last, kept ? &Memos[s][0] : nullptr);
    ChannelSpectrum(SamplesRight[s], work, SpectrumRight[s], last, kept ? &Memos[s][1] : nullptr);
    if (AverageRunning) FoldIntoAverage(s, last);
}

void BuildBinTable() {
    const int last = std::clamp(MaxBin, -1, SpectrumRowSize - 1);
    for (int k = 0; k <= last; ++k) {
        const float freq = static_cast<float>(k * BinWidth);
        BinFreqLeft[k] = freq;
        BinFreqRight[k] = freq;
    }
}
