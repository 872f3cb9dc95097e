// Snippet slots: holds, filling from the ring, views.
#include "snippet_captures.h"

#include <algorithm>

namespace tonalyx::measurements {

SnippetCaptures::SnippetCaptures(int slots, int framesBefore, int framesAfter, int shareWithin,
                                 int channels)
    : slots_(slots),
      samples_(static_cast<size_t>(slots) * (framesBefore + framesAfter) * channels),
      before_(framesBefore),
      after_(framesAfter),
      shareWithin_(shareWithin),
      channels_(channels) {}

int SnippetCaptures::Open(int64_t trigger) {
    for (size_t s = 0; s < slots_.size(); ++s) {
        Slot& slot = slots_[s];
        if (slot.holds > 0 && std::abs(slot.trigger - trigger) <= shareWithin_) {
            ++slot.holds;
            return static_cast<int>(s);
        }
    }
    for (size_t s = 0; s < slots_.size(); ++s) {
        Slot& slot = slots_[s];
        if (slot.holds > 0) continue;
        slot.holds = 1;
        slot.trigger = trigger;
        slot.first = std::max<int64_t>(0, trigger - before_);
        slot.end = trigger + after_;
        slot.filled = 0;
        return static_cast<int>(s);
    }
    return -1;
}

void SnippetCaptures::Release(int slot) {
    if (slot >= 0 && slots_[slot].holds > 0) --slots_[slot].holds;
}

void SnippetCaptures::Fill(const InputRing& ring) {
    const size_t stride = static_cast<size_t>(before_ + after_) * channels_;
    for (size_t s = 0; s < slots_.size(); ++s) {
        Slot& slot = slots_[s];
        if (slot.holds == 0) continue;
        const int64_t from = slot.first + slot.filled;
        const int count = static_cast<int>(std::min(slot.end, ring.End()) - from);
        if (count <= 0 || !ring.Holds(from, count)) continue;
        ring.CopyFrames(from, count,
                        &samples_[s * stride + static_cast<size_t>(slot.filled) * channels_]);
        slot.filled += count;
    }
}

GlitchSnippet SnippetCaptures::View(int slot, double sampleRate) const {
    const Slot& s = slots_[slot];
    GlitchSnippet view;
    view.firstFrame = s.first;
    view.frames = s.filled;
    view.channels = channels_;
    view.sampleRate = sampleRate;
    view.samples = &samples_[static_cast<size_t>(slot) * (before_ + after_) * channels_];
    return view;
}

}  // namespace tonalyx::measurements
