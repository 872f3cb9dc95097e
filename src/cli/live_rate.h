// The --rate option of the commands that run the live engine (sweep, average,
// localize, glitch): which rate the devices are opened at. UI thread (the
// command's), before any device is opened.
#pragma once

#include "command.h"

#include <QCommandLineParser>

#include <cstdint>

namespace tonalyx::cli {

void AddLiveRateOption(QCommandLineParser& parser);

// The rate given with --rate (44100, 48000, 88200 or 96000), else the rate
// of the audio system's devices where they have one (a JACK server's), else
// 44100; the virtual devices are set to run at it. A --rate that is none of
// those is a usage error; an audio system that runs at none of them fails
// the run.
uint32_t LiveRate(const CliContext& context);

}  // namespace tonalyx::cli
