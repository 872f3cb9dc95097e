// The loopback report through ALSA, made again when the machine spoiled it.
#pragma once

#include "report/loopback_report.h"

namespace tonalyx::audio {
class WaveDeviceLayer;
}

// A run the machine held up for longer than the buffers last says so and
// asks for another: made again, up to three times in all; any other failure
// stands.
tonalyx::report::ReportResults ReportRerunWhileHeldUp(
    tonalyx::audio::WaveDeviceLayer& layer, const tonalyx::report::ReportSettings& settings);
