// Analysis snapshots for the display panels; UI thread.
#include "snapshot.h"

#include "core/audio_lock.h"
#include "core/state.h"

#include <algorithm>
#include <cmath>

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

int LastBin() {
    return std::clamp(CurrentEngine().format.maxBin, -1, SpectrumRowSize - 1);
}
int Frames() {
    return std::clamp(CurrentEngine().format.blockFrames, 0, SourceRowSize);
}

}  // namespace

void TakeSnapshot(int s) {
    std::lock_guard lock(AudioLock);
    const int frames = Frames();
    std::copy_n(CurrentEngine().samples.left[s], frames, CurrentEngine().samples.shownLeft[s]);
    std::copy_n(CurrentEngine().samples.right[s], frames, CurrentEngine().samples.shownRight[s]);
    const int bins = LastBin() + 1;
    std::copy_n(CurrentEngine().spectra.left[s], bins, CurrentEngine().spectra.shownLeft[s]);
    std::copy_n(CurrentEngine().spectra.right[s], bins, CurrentEngine().spectra.shownRight[s]);
}

void MarkToneBins() {
    std::lock_guard lock(AudioLock);
    if (!CurrentEngine().generator.waveSine) return;
    const int last = LastBin();
    const int left = ToneBin(CurrentEngine().spectra.binFreq[1], CurrentEngine().generator.freqLeft, last);
    const int right = ToneBin(CurrentEngine().spectra.binFreq[2], CurrentEngine().generator.freqRight, last);
    MarkChannel(CurrentEngine().spectra.binFreq[1], CurrentEngine().generator.freqLeft, left, CurrentEngine().spectra.shownLeft, CurrentEngine().levels.left);
    MarkChannel(CurrentEngine().spectra.binFreq[2], CurrentEngine().generator.freqRight, right, CurrentEngine().spectra.shownRight, CurrentEngine().levels.right);
}

void ClearGeneratorSignal() {
    std::lock_guard lock(AudioLock);
    const int frames = Frames();
    std::fill_n(CurrentEngine().samples.left[1], frames, int16_t{0});
    std::fill_n(CurrentEngine().samples.right[1], frames, int16_t{0});
    for (int s = 1; s <= 2; ++s) {
        std::fill(std::begin(CurrentEngine().spectra.left[s]), std::end(CurrentEngine().spectra.left[s]), 0.0f);
        std::fill(std::begin(CurrentEngine().spectra.right[s]), std::end(CurrentEngine().spectra.right[s]), 0.0f);
    }
}
