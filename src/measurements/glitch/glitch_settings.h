// The settings of a glitch hunt and the lengths derived from them (the tone's
// period, the windows the detector looks through). Plain values; any thread.
#pragma once

#include <string>

namespace tonalyx::measurements {

// Tones the hunt offers: none has a whole number of periods in the period
// sizes audio systems use, so a lost or repeated period still moves the phase.
inline constexpr double OfferedToneHz[] = {997.0, 599.0, 821.0};

// Feed works through its input in pieces of at most this many frames.
inline constexpr int GlitchChunkFrames = 512;

struct GlitchSettings {
    double sampleRate = 48000.0;
    int channels = 2;  // 1..MaxGlitchChannels
    double toneHz = 997.0;
    // A residual (recording minus the tone model) counts as a fault when it
    // reaches this far below the tone's peak...
    double thresholdDb = -80.0;
    // ...and stands at least this far above the residual's own rms (the noise
    // and distortion of the path), so that noise never counts.
    double noiseMarginDb = 20.0;
    // An xrun the audio system counted within this time of an event is taken
    // as its cause; events are held back this long for the count to come in.
    double xrunMatchSeconds = 0.2;
    // Sound kept around each event, before and after it.
    double snippetSeconds = 0.05;
    // Snippets being filled or waiting for their event at one time.
    int snippetSlots = 16;
};

// Empty when the settings can be hunted with, else why not (one line).
std::string CheckGlitchSettings(const GlitchSettings& settings);

// Lengths in frames, derived once from the settings.
struct GlitchWindows {
    explicit GlitchWindows(const GlitchSettings& settings);

    double period;          // frames per period of the tone
    double omega;           // the tone's nominal phase step, rad per frame
    int acquireFrames;      // the first fit of the tone (0.1 s, at least 8 periods)
    int lookBackFrames;     // how far before a trigger a fault may have begun
    int fitFrames;          // the fit that re-locks after a fault (3 periods)
    int slideFrames;        // how far the re-lock fit moves on when it fails
    int unlockedLimit;      // longest unexplained stretch before "lost tone"
    int snippetSideFrames;  // snippet length on each side of the trigger
    int snippetFrames;      // the whole snippet: look-back, both sides
    int holdFrames;         // how long an event is held after its trigger
    int mergeFrames;        // events of one fault on several channels lie this close
    int ringFrames;         // the input history kept (a power of two)
};

}  // namespace tonalyx::measurements
