// A recorded test tone made up for the glitch hunt's tests, fast enough for
// hours of it: a sine per channel (each with its own clock offset in ppm),
// through injected faults (audio/injected_faults.h), plus Gaussian noise,
// rounded to 16 bits, handed out in blocks like the pump's.
#pragma once

#include "audio/virtual/injected_faults.h"
#include "measurements/glitch/glitch_hunt.h"

#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

struct ToneShape {
    double rate = 48000.0;
    int channels = 2;
    double hz = 997.0;
    double levelDbfs = -6.0;  // peak
    double ppm[tonalyx::measurements::MaxGlitchChannels] = {};
    double noiseDbfs = -400.0;  // rms, against a full-scale sine's rms (-400: none)
    bool round16 = true;
    uint32_t seed = 1;
};

class ToneRecording {
  public:
    explicit ToneRecording(const ToneShape& shape,
                           const tonalyx::audio::FaultList& faults = tonalyx::audio::FaultList{});

    // The next `frames` captured frames, interleaved, full scale 1.0.
    void Next(float* out, int frames);
    int Channels() const { return shape_.channels; }

  private:
    void NextClean(float* out, int frames);
    void NextSource(double* frame);
    float NextNoise();
    void Finish(const double* frame, float* out);

    ToneShape shape_;
    tonalyx::audio::FaultInjector injector_;
    std::vector<std::complex<double>> phasor_, turn_;
    int64_t sourceFrames_ = 0;
    double amplitude_;
    std::vector<float> noise_;
    size_t noiseAt_ = 0;
    size_t noiseLeft_ = 0;  // frames of this pass through the table
    float noiseSign_ = -1.0f;
    std::mt19937 noiseStarts_;
    std::vector<float> pending_;  // captured frames an insert made ahead of need
    size_t pendingAt_ = 0;
};

inline constexpr int PumpBlockFrames = 4800;  // 0.1 s at 48 kHz

// Feeds `seconds` of `tone` to `hunt` in blocks of `blockFrames`, then
// finishes it.
void Hunt(ToneRecording& tone, tonalyx::measurements::GlitchHunt& hunt, double seconds,
          int blockFrames);

// A sink that keeps every event (and the frames its snippet starts at).
class EventLog : public tonalyx::measurements::GlitchSink {
  public:
    void OnGlitch(const tonalyx::measurements::GlitchEvent& event,
                  const tonalyx::measurements::GlitchSnippet* snippet) override;
    std::vector<tonalyx::measurements::GlitchEvent> events;
    std::vector<tonalyx::measurements::GlitchSnippet> snippets;  // samples not kept
    std::vector<std::vector<float>> snippetSamples;
    bool keepSamples = false;
};

// The kind of event a fault should give.
tonalyx::measurements::GlitchKind KindFound(tonalyx::audio::FaultKind kind);
// The events, one a line, for failure messages.
std::string Listed(const std::vector<tonalyx::measurements::GlitchEvent>& found);

// A hunt with `settings` (rate, channels and tone taken from `shape`) over
// `seconds` of the made-up recording with `faults`; the events by frame, and
// the progress at the end in *progress when given.
std::vector<tonalyx::measurements::GlitchEvent> HuntTone(
    const ToneShape& shape, const tonalyx::audio::FaultList& faults, double seconds,
    int blockFrames = PumpBlockFrames,
    tonalyx::measurements::GlitchSettings settings = tonalyx::measurements::GlitchSettings{},
    tonalyx::measurements::GlitchProgress* progress = nullptr);

// Checks that `found` (by frame) holds exactly one event per fault, of its
// kind, at its frame (+-1), on its channels, of its size: drops and inserts
// exact, gaps +-1 frame, clicks +-0.5 dB, level steps +-0.02 dB.
void ExpectFaultsFound(const tonalyx::audio::FaultList& faults,
                       const std::vector<tonalyx::measurements::GlitchEvent>& found,
                       const ToneShape& shape);
