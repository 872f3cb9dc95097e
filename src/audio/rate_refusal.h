// Why a device cannot be opened at the engine's rate, in one line: the live
// panels, the meter, the recorder and the measurements run every device at
// the one rate of the engine and never convert it themselves. UI thread.
#pragma once

#include "core/engine.h"

#include <QString>

namespace tonalyx::audio {

// Empty when `caps` takes 16-bit stereo at `rate`, or has no format bit from
// 0x800 up at all (such a device is passed over without a word); otherwise
// "The playback device 'JACK: system' does not take 44100 Hz (it runs at
// 48000 Hz)." `kind` is "playback" or "recording".
QString RateRefusalText(const QString& kind, const DeviceCaps& caps, uint32_t rate);

}  // namespace tonalyx::audio
