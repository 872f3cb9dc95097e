// Figures of one channel of a recorded signal, in double precision: peak,
// RMS and DC offset over every sample, and the dominant tone's frequency and
// amplitude. Samples are scaled to full scale 1.0. Any thread; allocates.
#pragma once

#include <cstdint>

namespace tonalyx::dsp {

struct SignalFigures {
    double peak = 0.0;      // largest magnitude
    double rms = 0.0;       // root mean square (the DC offset included)
    double dcOffset = 0.0;  // mean
    bool hasTone = false;   // false for a signal with no variation at all
    double toneHz = 0.0;
    double toneAmplitude = 0.0;  // peak amplitude of the tone
};

// Frames used for the tone search, from the start: about 47 s at 44100 Hz.
inline constexpr int64_t ToneSearchFrames = int64_t{1} << 21;

// Peak, RMS and DC offset over samples that come in pieces, summed in the
// order they come (so the figures equal those of the whole at once).
class ChannelLevels {
  public:
    void Add(const float* samples, int64_t count);
    // The figures so far (no tone); whether the samples vary at all.
    SignalFigures Figures() const;
    bool Varies() const { return count_ > 0 && lowest_ != highest_; }
    int64_t Count() const { return count_; }

  private:
    int64_t count_ = 0;
    double sum_ = 0.0, squares_ = 0.0, peak_ = 0.0;
    float lowest_ = 0.0f, highest_ = 0.0f;
};

// Sets the tone of `figures` from the first samples of the channel (at most
// ToneSearchFrames of them; see AnalyseChannel). Does nothing for fewer than
// 4 samples.
void FindTone(const float* samples, int64_t count, double sampleRate, SignalFigures* figures);

// The figures of `count` samples taken at `sampleRate`. The tone is found
// with a Hann-windowed transform of the first ToneSearchFrames samples (DC
// removed): the largest bin above 0 Hz, then the maximum of the windowed
// spectrum between its neighbours, located to well below 0.001 Hz; the
// amplitude is read there, so it has no scalloping loss.
SignalFigures AnalyseChannel(const float* samples, int64_t count, double sampleRate);

// 20 log10(amplitude): dB relative to full scale; -infinity for 0.
double DbFs(double amplitude);

}  // namespace tonalyx::dsp
