// The microphone localization procedures: the pulse spacing in input 2's
// latest block and the microphone position derived from it. UI thread;
// MeasurePulseDelay takes AudioLock while it scans the shared samples.
#pragma once

#include "core/stream_format.h"

#include <optional>

#include <QString>

// Half-width in samples of the region around the left peak that the right
// channel's search skips: 10 ms, a tenth of the block (441 at 44100 Hz).
inline int PulseSkipSamples(const tonalyx::StreamFormat& format) { return format.blockFrames / 10; }
// The spacing the generator puts between its two pulses (ms).
inline constexpr float PulseSpacingMs = 20.0f;

// Position X of the microphone in cm, 0 in the middle, positive toward the
// right loudspeaker. UI thread only.
extern float MicPosition;

// Sets PulseDelay (ms, folded into 10 ... 30) from the peaks of source 2's
// left and right channel in its latest block.
void MeasurePulseDelay();
// The pulse spacing in ms for a peak distance, folded as MeasurePulseDelay does.
float FoldedPulseDelay(int sampleDistance);
// MicPosition = 0.5 * SoundSpeed * (20 - PulseDelay) / 10, single precision.
void UpdateMicPosition();
// A speed-of-sound text read with the locale's decimal separator or a point
// where that is unambiguous (ReadTypedNumber); nothing
// when it is not a finite number (also while it is still being typed: "",
// "-", "34x").
std::optional<float> SoundSpeedFromText(const QString& text);
// Sets SoundSpeed from the text when it is a number and returns true;
// otherwise SoundSpeed keeps its value and nothing is shown.
bool ApplySoundSpeedText(const QString& text);
// Why `text` is no speed of sound, in one line.
QString SoundSpeedProblem(const QString& text);
