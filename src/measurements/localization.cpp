// Pulse spacing and microphone position of the localization test.
#include "localization.h"

#include "core/number_format.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace tonalyx::measurements {

namespace {

// Spacings outside 10 ... 30 ms are taken from the other side of the 100 ms
// pulse period (the block length).
constexpr float FoldLowMs = 10.0f;
constexpr float FoldHighMs = 30.0f;
constexpr float PulsePeriodMs = 100.0f;

// Index of the first largest magnitude in samples[from ... to], starting
// from `best` (strictly greater replaces it).
void FindPeak(const int16_t* samples, int from, int to, int& best, int& index) {
    for (int i = from; i <= to; ++i) {
        const int magnitude = std::abs(static_cast<int>(samples[i]));
        if (magnitude > best) {
            best = magnitude;
            index = i;
        }
    }
}

}  // namespace

float FoldedPulseDelay(int sampleDistance, double msPerSample) {
    float delay = static_cast<float>(std::abs(sampleDistance) * msPerSample);
    if (delay > FoldHighMs || delay < FoldLowMs) delay = PulsePeriodMs - delay;
    return delay;
}

void MeasurePulseDelay(Engine& engine) {
    std::lock_guard lock(engine.lock);
    const int last =
        std::clamp(engine.format.blockFrames, 1, SourceRowSize) - 1;  // 4409 at 44100 Hz

    int left = 0;
    int best = 0;
    FindPeak(engine.samples.left[2], 0, last, best, left);

    // The right pulse is searched away from the left one: the samples within
    // 10 ms of the left peak are skipped (440 at 44100 Hz; both channels may
    // hear both pulses).
    int right = 0;
    best = 0;
    const int skip = PulseSkipSamples(engine.format);
    FindPeak(engine.samples.right[2], 0, std::max(left - skip, 0), best, right);
    FindPeak(engine.samples.right[2], std::min(left + skip, last), last, best, right);

    engine.measurements.pulseDelay = FoldedPulseDelay(left - right, engine.format.msPerSample);
}

std::optional<float> SoundSpeedFromText(const QString& text, QChar decimal) {
    const TypedNumber typed = ReadTypedNumber(text, decimal);
    // The speed is stored as a float: it must still be a finite number above
    // 0 after that conversion (1e39 would become infinity, 1e-50 zero).
    const double value = typed.value.value_or(0.0);
    const bool fits = typed.value && value <= std::numeric_limits<float>::max();
    const float speed = fits ? static_cast<float>(value) : 0.0f;
    if (!fits || !(speed > 0.0f)) return std::nullopt;
    return speed;
}

bool ApplySoundSpeedText(Engine& engine, const QString& text) {
    const std::optional<float> speed = SoundSpeedFromText(text, engine.folders.decimalSeparator);
    if (!speed) return false;
    engine.measurements.soundSpeed = *speed;
    return true;
}

QString SoundSpeedProblem(const QString& text, QChar decimal) {
    const TypedNumber typed = ReadTypedNumber(text, decimal);
    if (!typed.value) return typed.problem;
    return QStringLiteral("'%1' is no speed: it must be above 0 m/s.").arg(text.trimmed());
}

void Localization::Start(int64_t) {
    measured_ = 0;
    engine_.measurements.localizationOn = true;
}

void Localization::Step(const Tick&) {
    MeasurePulseDelay(engine_);
    UpdateMicPosition();
    ++measured_;
    if (limit_ > 0 && measured_ >= limit_) Stop();
}

bool Localization::Finished() const { return !engine_.measurements.localizationOn; }

void Localization::Stop() { engine_.measurements.localizationOn = false; }

void Localization::UpdateMicPosition() {
    const Engine& engine = engine_;
    micPosition_ = 0.5f * engine.measurements.soundSpeed *
                   (PulseSpacingMs - engine.measurements.pulseDelay) / 10.0f;
}

}  // namespace tonalyx::measurements
