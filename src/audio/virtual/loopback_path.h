// The sound path of the virtual loopback: the history of played frames and the
// per-stream state that turns it into captured frames (gain, delay, swap,
// microphone mix, first-order filter, seeded noise). Used under the virtual
// devices' lock on the thread that advances their clock; allocates nothing.
#pragma once

#include "virtual_loopback.h"

#include <cstdint>
#include <random>

namespace tonalyx::audio {

// A double sample turned into a 16-bit sample: clipped, halves to even.
int16_t ToSample(double value);

// The last HistoryFrames played frames, by clock frame number.
class PlayedHistory {
  public:
    static constexpr int64_t HistoryFrames = 1 << 19;  // about 12 s; far above the longest delay
    static_assert(HistoryFrames > MaxLoopbackDelayFrames + 4096);

    void Clear();
    // Frame t is the next to be played (t == Written()).
    void Put(int16_t left, int16_t right);
    // A frame of `channels` samples (up to MaxVirtualChannels; the rest silent).
    void Put(const int16_t* frame, int channels);
    // Channel ch (0 left, 1 right) of frame t; 0 for a frame not (or no
    // longer) held.
    int16_t At(int ch, int64_t t) const;
    int64_t Written() const { return written_; }

  private:
    int16_t frames_[HistoryFrames][MaxVirtualChannels] = {};
    int64_t written_ = 0;
};

class LoopbackPathState {
  public:
    // Takes the path's settings for devices running at `rate` and starts
    // afresh: filter memories zero, noise reseeded.
    void Reset(const LoopbackPath& path, uint32_t rate);
    // The captured frame at clock frame t.
    void Frame(const PlayedHistory& history, int64_t t, int16_t out[2]);
    // The path's channel count: 2 takes Frame, any other FrameChannels.
    int Channels() const { return path_.channels; }
    // The captured frame at clock frame t on the path's `channels` channels
    // (the model of a path other than stereo); `count` of them go to out.
    void FrameChannels(const PlayedHistory& history, int64_t t, int16_t* out, int count);
    // True for a clock frame the capture loses (the path's dropped block,
    // counted from the path's first frame). Call after Frame for that t.
    bool Lost(int64_t t) const {
        return path_.dropAt >= 0 && origin_ >= 0 && t - origin_ >= path_.dropAt &&
               t - origin_ < path_.dropAt + droppedFrames_;
    }

    // Hands the captured frame `frame` to capture(const int16_t*) as the
    // injected faults make it: not at all for a dropped frame, after the
    // repeated ones for an insert, zeroed, with a spike or at another level.
    template <class Capture>
    void Deliver(const int16_t frame[2], Capture&& capture) {
        if (!faults_.Active()) {
            capture(frame);
            return;
        }
        const double in[2] = {static_cast<double>(frame[0]), static_cast<double>(frame[1])};
        faults_.Pass(in, [&](const double* out) {
            const int16_t shaped[2] = {ToSample(out[0]), ToSample(out[1])};
            capture(shaped);
        });
    }

  private:
    double Raw(const PlayedHistory& history, int ch, int64_t t) const;
    // Both channels through leakage, polynomial and gain (no filter, no noise).
    void DeviceUnderTest(const PlayedHistory& history, int64_t t, double out[2]);
    bool HasDeviceUnderTest() const;
    double Played(const PlayedHistory& history, int ch, double position) const;

    LoopbackPath path_;
    int64_t droppedFrames_ = 0;              // one block (0.1 s) at the devices' rate
    double b0_ = 1.0, b1_ = 0.0, a1_ = 0.0;  // y = b0 x + b1 x1 - a1 y1
    double x1_[2] = {}, y1_[2] = {};
    std::mt19937 noise_;
    std::normal_distribution<double> gaussian_;
    int64_t origin_ = -1;  // first clock frame after Reset, for the clock ratio
    FaultInjector faults_;
};

}  // namespace tonalyx::audio
