// What a glitch hunt reports: one event per fault in the recorded tone, with
// where it starts, what it is and how big. Plain values; any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace tonalyx::measurements {

enum class GlitchKind {
    Drop,       // frames missing: the tone jumps ahead
    Insert,     // frames repeated or added: the tone jumps back
    Gap,        // the tone gives way to zeros or near-silence
    Click,      // a short spike on an otherwise undisturbed tone
    LevelStep,  // the tone goes on at another level
    LostTone,   // for longer than half a second nothing explained the recording
                // (no tone, a changed frequency, a burst); the model locked afresh
};

// "drop", "insert", "gap", "click", "level step", "lost tone".
std::string_view GlitchKindName(GlitchKind kind);
// The same as one word for file names and keys: "level-step", "lost-tone".
std::string_view GlitchKindSlug(GlitchKind kind);

inline constexpr int MaxGlitchChannels = 8;

struct GlitchEvent {
    int64_t number = 0;  // 1, 2, ... in the order the hunt reports them
    GlitchKind kind = GlitchKind::Click;
    // The first recorded frame the fault touches, counted from the first frame
    // fed to the hunt: for a drop or an insert the first frame after the jump,
    // for a gap its first silent frame, for a click its first frame off the
    // tone, for a level step the first frame at the new level.
    int64_t frame = 0;
    // The channels (bit c for channel c, from 0) that showed the fault at that
    // frame; `channel` is the lowest of them.
    uint32_t channels = 0;
    int channel = 0;
    // Drop and insert: the frames missing or added (the smallest count that
    // explains the jump of the tone's phase). Gap: the silent frames. Click and
    // lost tone: the frames from the first to the last one off the tone.
    int64_t frames = 0;
    // Click: the spike's peak in dBFS. Level step: the change in dB. Else 0.
    double db = 0.0;
    // The largest difference between the recording and the tone as it ran
    // before the fault, in dBFS (a full-scale sine peaks at 0 dBFS).
    double worstResidualDbfs = 0.0;
    // The audio system counted an xrun (or an underrun or overflow) near this
    // frame (see GlitchHunt::NoteAudioSystemXrun), and at which frame.
    bool audioSystemXrun = false;
    int64_t xrunFrame = -1;
};

}  // namespace tonalyx::measurements
