// Analysis snapshots for the display panels; UI thread.
#include "snapshot.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tonalyx::dsp {

namespace {

constexpr double ToneSearchReach = 20000.0;  // Hz; a bin this far or farther is no tone bin

// Index of the bin of `axis` nearest to `freq`, the lowest on a tie; -1 when
// no bin is nearer than ToneSearchReach.
int ToneBin(const float* axis, float freq, int last) {
    int bin = -1;
    float best = static_cast<float>(ToneSearchReach);
    for (int k = 0; k <= last; ++k) {
        const double d = std::fabs(double(axis[k]) - double(freq));
        if (d < best) {
            bin = k;
            best = static_cast<float>(d);
        }
    }
    return bin;
}

// Marks one channel: its axis entry and both sources' shown spectra at `bin`.
void MarkChannel(float* axis, float freq, int bin, float (&shown)[3][SpectrumRowSize],
                 const float (&level)[3]) {
    if (bin < 0) return;
    if (freq > 0) axis[bin] = freq;
    shown[1][bin] = level[1];
    shown[2][bin] = level[2];
}

int LastBinLocked(const Engine& engine) {
    return std::clamp(engine.format.maxBin, -1, SpectrumRowSize - 1);
}
int FramesLocked(const Engine& engine) {
    return std::clamp(engine.format.blockFrames, 0, SourceRowSize);
}

}  // namespace

void TakeSnapshotLocked(Engine& engine, int s) {
    const int frames = FramesLocked(engine);
    std::copy_n(engine.samples.left[s], frames, engine.samples.shownLeft[s]);
    std::copy_n(engine.samples.right[s], frames, engine.samples.shownRight[s]);
    const int bins = LastBinLocked(engine) + 1;
    std::copy_n(engine.spectra.left[s], bins, engine.spectra.shownLeft[s]);
    std::copy_n(engine.spectra.right[s], bins, engine.spectra.shownRight[s]);
}

void MarkToneBinsLocked(Engine& engine) {
    if (!engine.generator.waveSine) return;
    const int last = LastBinLocked(engine);
    const int left = ToneBin(engine.spectra.binFreq[1], engine.generator.freqLeft, last);
    const int right = ToneBin(engine.spectra.binFreq[2], engine.generator.freqRight, last);
    MarkChannel(engine.spectra.binFreq[1], engine.generator.freqLeft, left,
                engine.spectra.shownLeft, engine.levels.left);
    MarkChannel(engine.spectra.binFreq[2], engine.generator.freqRight, right,
                engine.spectra.shownRight, engine.levels.right);
}

void ClearGeneratorSignal(Engine& engine) {
    std::lock_guard lock(engine.lock);
    const int frames = FramesLocked(engine);
    std::fill_n(engine.samples.left[1], frames, int16_t{0});
    std::fill_n(engine.samples.right[1], frames, int16_t{0});
    for (int s = 1; s <= 2; ++s) {
        std::fill(std::begin(engine.spectra.left[s]), std::end(engine.spectra.left[s]), 0.0f);
        std::fill(std::begin(engine.spectra.right[s]), std::end(engine.spectra.right[s]), 0.0f);
    }
}

}  // namespace tonalyx::dsp
