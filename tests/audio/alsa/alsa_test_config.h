// A private ALSA configuration for the tests, with PCMs that need no sound
// card: "tonalyx_null" (discards), "tonalyx_clocked44"/"tonalyx_clocked48"
// (the test PCM of clocked_test_pcm.c: 44100 or 48000 Hz only, 2 channels,
// S16_LE, runs on the monotonic clock and has xruns like a card),
// "tonalyx_file" (the file plugin writing what is played to a raw file, over
// the 44100 Hz clocked PCM), "tonalyx_busy" (refuses to open: EBUSY), and,
// when a sound server is given, "tonalyx_loop" and "tonalyx_mic1" (the pulse
// plugin to the test loop's sink "loop" and source "mic1").
#pragma once

#include <QString>

struct AlsaTestConfig {
    QString folder;   // where the configuration and the raw file live
    QString rawFile;  // what "tonalyx_file" writes
    QString file;     // the configuration
    QString text;     // what it holds, without extra PCMs
};

// Writes the configuration into a fresh folder under the temporary folder
// and points ALSA_CONFIG_PATH at the system's configuration and it. Call
// before the first call into libasound. `pulseServer`: a socket path, or
// empty for no pulse PCMs.
AlsaTestConfig UseAlsaTestConfig(const QString& pulseServer = {});
// Rewrites the configuration as UseAlsaTestConfig wrote it plus `extra`
// (PCM definitions; empty for none), as a new file in place of the old one,
// so that libasound sees the change on its next look.
void SetAlsaTestConfigExtra(const AlsaTestConfig& config, const QString& extra);
// How often the clocked test PCM named `pcm` was asked to open in this
// process (the module counts; a PCM defined over another, like
// "tonalyx_file", counts as the one below it).
unsigned ClockedTestPcmOpens(const QString& pcm);
