// The sound path of the virtual loopback: the history of played frames and the
// per-stream state that turns it into captured frames (gain, delay, swap,
// microphone mix, first-order filter, seeded noise). Used under the virtual
// devices' lock on the thread that advances their clock; allocates nothing.
#pragma once

#include "virtual_loopback.h"

#include <cstdint>
#include <random>

// The last HistoryFrames played frames, by clock frame number.
class PlayedHistory {
  public:
    static constexpr int64_t HistoryFrames = 1 << 19;  // about 12 s; far above the longest delay
    static_assert(HistoryFrames > MaxLoopbackDelayFrames + 4096);

    void Clear();
    // Frame t is the next to be played (t == Written()).
    void Put(int16_t left, int16_t right);
    // Channel ch (0 left, 1 right) of frame t; 0 for a frame not (or no
    // longer) held.
    int16_t At(int ch, int64_t t) const;
    int64_t Written() const { return written_; }

  private:
    int16_t frames_[HistoryFrames][2] = {};
    int64_t written_ = 0;
};

class LoopbackPathState {
  public:
    // Takes the path's settings and starts afresh: filter memories zero,
    // noise reseeded.
    void Reset(const LoopbackPath& path);
    // The captured frame at clock frame t.
    void Frame(const PlayedHistory& history, int64_t t, int16_t out[2]);

  private:
    double Raw(const PlayedHistory& history, int ch, int64_t t) const;

    LoopbackPath path_;
    double b0_ = 1.0, b1_ = 0.0, a1_ = 0.0;  // y = b0 x + b1 x1 - a1 y1
    double x1_[2] = {}, y1_[2] = {};
    std::mt19937 noise_;
};

// A double sample turned into a 16-bit sample: clipped, halves to even.
int16_t ToSample(double value);
