// The sound kept around each fault: when a channel triggers, a slot starts
// keeping the frames from a look-back plus the snippet length before the
// trigger to the snippet length after it, copied from the input ring as they
// come. Triggers of one fault on several channels share a slot. A slot is held
// until the event it belongs to has been handed on; with every slot held, a
// new trigger gets none. Runs on the hunt's thread; allocates
// nothing after construction.
#pragma once

#include "input_ring.h"

#include <cstdint>
#include <vector>

namespace tonalyx::measurements {

// The frames around one event, interleaved, full scale 1.0. Valid while the
// sink that received it runs.
struct GlitchSnippet {
    int64_t firstFrame = 0;  // the frame of its first sample
    int frames = 0;
    int channels = 0;
    double sampleRate = 0.0;
    const float* samples = nullptr;
};

class SnippetCaptures {
  public:
    SnippetCaptures(int slots, int framesBefore, int framesAfter, int shareWithin, int channels);

    // A trigger at `frame`: the slot that keeps the sound around it (one
    // already keeping a trigger within shareWithin frames, or a free one), held
    // once more; -1 when every slot is held.
    int Open(int64_t trigger);
    // Lets go of one hold; a slot nobody holds is free again.
    void Release(int slot);
    // Copies what the ring now holds into every slot still filling.
    void Fill(const InputRing& ring);
    GlitchSnippet View(int slot, double sampleRate) const;

  private:
    struct Slot {
        int holds = 0;
        int64_t trigger = 0;
        int64_t first = 0;  // frames [first, end) are wanted
        int64_t end = 0;
        int filled = 0;
    };
    std::vector<Slot> slots_;
    std::vector<float> samples_;  // slot s at s * (before + after) * channels
    int before_, after_, shareWithin_, channels_;
};

}  // namespace tonalyx::measurements
