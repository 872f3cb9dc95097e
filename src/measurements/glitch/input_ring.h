// The last frames fed to a glitch hunt, interleaved, in a ring: the trackers
// look back into it when they size a fault, and snippets are cut from it.
// Sized once; the hunt's thread only; allocates nothing after construction.
#pragma once

#include <cstdint>
#include <vector>

namespace tonalyx::measurements {

class InputRing {
  public:
    // `frames` must be a power of two.
    InputRing(int frames, int channels);

    // Appends `count` frames, the frames End() .. End() + count - 1.
    void Write(const float* interleaved, int count);
    // One past the newest frame held.
    int64_t End() const { return end_; }
    // Whether frames [first, first + count) are all still held.
    bool Holds(int64_t first, int count) const;
    // Channel `channel` of frames [first, first + count) into out; the frames
    // must be held.
    void CopyChannel(int channel, int64_t first, int count, double* out) const;
    // All channels of frames [first, first + count), interleaved.
    void CopyFrames(int64_t first, int count, float* out) const;
    int Channels() const { return channels_; }

  private:
    std::vector<float> samples_;
    int frames_;
    int channels_;
    int64_t end_ = 0;
};

}  // namespace tonalyx::measurements
