// The virtual loopback's path written as text, as the command line and the
// program's --path option take it: "gain=-6,delay=300,lowpass=15000,h2=-80,
// h3=-90,noise=-100,crosstalk=-70,drift=50". UI thread.
#pragma once

#include "virtual_loopback.h"

#include <QString>

namespace tonalyx::audio {

// Settings, each NAME=NUMBER, separated by commas, in any order; every one
// left out keeps the unity path's value:
//   gain=DB          both channels' gain
//   delay=FRAMES     both channels' delay, 0..MaxLoopbackDelayFrames (a part of a frame
//                    is read between frames: delay=300.25)
//   lowpass=HZ, highpass=HZ   first-order filter (one of them)
//   h2=DB, h3=DB     second and third harmonic of a full-scale sine
//   noise=DBFS       Gaussian noise, rms, with a full-scale sine at 0 dBFS
//   crosstalk=DB     leakage of each played channel into the other captured one
//   drift=PPM        the capture clock runs fast by PPM
//   resample=HZ      the path converts the devices' rate to HZ and the capture
//                    takes it at their rate (tones come back at rate/HZ of their
//                    frequency)
//   drop=FRAMES      the capture loses one block (0.1 s) that many frames in
//   glitch=KIND@SECONDS:SIZE,KIND@SECONDS:SIZE,...   faults injected into the
//                    captured stream (injected_faults.h): drop, insert and gap
//                    of SIZE frames, click of SIZE dBFS, level step of SIZE dB
// False with a one-line reason for anything else.
bool ParseLoopbackPath(const QString& text, LoopbackPath* path, QString* error);

}  // namespace tonalyx::audio
