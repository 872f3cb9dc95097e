// The microphone localization: the pulse spacing in input 2's latest block
// and the microphone position derived from it, and the measurement that
// takes them at each refresh beat while the test runs. UI thread;
// MeasurePulseDelay takes the engine's lock while it scans the shared
// samples.
#pragma once

#include "core/engine.h"
#include "core/stream_format.h"
#include "measurements/measurement.h"

#include <optional>

#include <QString>

namespace tonalyx::measurements {

// Half-width in samples of the region around the left peak that the right
// channel's search skips: 10 ms, a tenth of the block (441 at 44100 Hz).
inline int PulseSkipSamples(const StreamFormat& format) { return format.blockFrames / 10; }
// The spacing the generator puts between its two pulses (ms).
inline constexpr float PulseSpacingMs = 20.0f;

// Sets PulseDelay (ms, folded into 10 ... 30) from the peaks of source 2's
// left and right channel in its latest block.
void MeasurePulseDelay(Engine& engine);
// The pulse spacing in ms for a peak distance, with samples of `msPerSample`
// ms (the format's), folded as MeasurePulseDelay does.
float FoldedPulseDelay(int sampleDistance, double msPerSample);
// A speed-of-sound text read with the locale's decimal separator `decimal` or
// a point where that is unambiguous (ReadTypedNumber); nothing when it is not
// a finite number (also while it is still being typed: "", "-", "34x").
std::optional<float> SoundSpeedFromText(const QString& text, QChar decimal);
// Sets SoundSpeed from the text when it is a number and returns true;
// otherwise SoundSpeed keeps its value and nothing is shown.
bool ApplySoundSpeedText(Engine& engine, const QString& text);
// Why `text` is no speed of sound, in one line.
QString SoundSpeedProblem(const QString& text, QChar decimal);

// While it runs (LocalizationOn), each refresh beat measures the pulse delay
// and the microphone position from it.
class Localization final : public Measurement {
  public:
    // The localization of `engine`'s input 2.
    explicit Localization(Engine& engine) : engine_(engine) {}

    // A run that ends by itself after `count` measurements (the command
    // line); 0, as at first: it runs until it is stopped (the window).
    void SetMeasurementLimit(int count) { limit_ = count; }

    Beat Pace() const override { return Beat::Refresh; }
    // LocalizationOn set; no measurement made yet.
    void Start(int64_t clockMs) override;
    // MeasurePulseDelay, then the position from it.
    void Step(const Tick& tick) override;
    // LocalizationOn clear.
    bool Finished() const override;
    // LocalizationOn cleared; PulseDelay and the position keep their values.
    void Stop() override;

    // MicPosition = 0.5 * SoundSpeed * (20 - PulseDelay) / 10, single
    // precision (the window's own timer calls it too, so that a new speed of
    // sound shows at once).
    void UpdateMicPosition();
    // Position X of the microphone in cm, 0 in the middle, positive toward
    // the right loudspeaker.
    float MicPosition() const { return micPosition_; }
    // Measurements made since Start.
    int Measurements() const { return measured_; }

  private:
    Engine& engine_;
    float micPosition_ = 0.0f;
    int limit_ = 0;
    int measured_ = 0;
};

}  // namespace tonalyx::measurements
