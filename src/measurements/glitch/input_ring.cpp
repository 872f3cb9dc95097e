// The input ring: frame t sits at slot t mod frames.
#include "input_ring.h"

#include <algorithm>
#include <cstring>

namespace tonalyx::measurements {

InputRing::InputRing(int frames, int channels)
    : samples_(static_cast<size_t>(frames) * channels), frames_(frames), channels_(channels) {}

void InputRing::Write(const float* interleaved, int count) {
    while (count > 0) {
        const int slot = static_cast<int>(end_ & (frames_ - 1));
        const int run = std::min(count, frames_ - slot);
        std::memcpy(&samples_[static_cast<size_t>(slot) * channels_], interleaved,
                    sizeof(float) * run * channels_);
        interleaved += static_cast<size_t>(run) * channels_;
        count -= run;
        end_ += run;
    }
}

bool InputRing::Holds(int64_t first, int count) const {
    return first >= 0 && first >= end_ - frames_ && first + count <= end_;
}

void InputRing::CopyChannel(int channel, int64_t first, int count, double* out) const {
    for (int k = 0; k < count; ++k) {
        const size_t slot = static_cast<size_t>((first + k) & (frames_ - 1));
        out[k] = samples_[slot * channels_ + channel];
    }
}

void InputRing::CopyFrames(int64_t first, int count, float* out) const {
    while (count > 0) {
        const int slot = static_cast<int>(first & (frames_ - 1));
        const int run = std::min(count, frames_ - slot);
        std::memcpy(out, &samples_[static_cast<size_t>(slot) * channels_],
                    sizeof(float) * run * channels_);
        out += static_cast<size_t>(run) * channels_;
        count -= run;
        first += run;
    }
}

}  // namespace tonalyx::measurements
