// Faults put into a captured stream on purpose, so that tests of the glitch
// hunt know the truth: frames dropped or repeated, a gap of zeros, a spike, a
// step of level, each at a time counted in captured frames from the stream's
// start. Written as text "drop@12.5:1,gap@30:10,insert@41:3,click@55:-20,
// level@70:-1" (KIND@SECONDS:SIZE). The injector runs on the thread that
// moves the samples (the virtual devices' clock); it allocates only in Reset.
#pragma once

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace tonalyx::audio {

enum class FaultKind {
    Drop,    // SIZE frames are lost: the stream jumps ahead
    Insert,  // the last SIZE captured frames come again
    Gap,     // SIZE frames become zeros
    Click,   // one frame gets a spike of SIZE dBFS added
    Level,   // from here on the level changes by SIZE dB
};

struct InjectedFault {
    FaultKind kind = FaultKind::Click;
    double seconds = 0.0;  // where: captured frames from the stream's start, in seconds
    double size = 0.0;     // frames (drop, insert, gap) or dB (click, level)
    // The channels a gap, click or level step touches (bit c for channel c);
    // a drop or an insert touches every channel.
    uint32_t channels = ~0u;
};

inline constexpr int MaxInjectedFaults = 64;
inline constexpr int MaxFaultFrames = 48000;  // longest drop, insert or gap

// A fixed list (the path model is copied by value).
struct FaultList {
    std::array<InjectedFault, MaxInjectedFaults> items{};
    int count = 0;
    // False when the list is full.
    bool Add(const InjectedFault& fault);
};

// The captured frame a fault lands on at `rate` frames per second.
int64_t FaultFrame(const InjectedFault& fault, double rate);

// One fault from its text "KIND@SECONDS:SIZE" added to `list`; false with a
// one-line reason for anything else.
bool ParseInjectedFault(const QString& text, FaultList* list, QString* error);
// The list as text, in the form ParseInjectedFault reads, comma-separated.
QString InjectedFaultsText(const FaultList& list);

class FaultInjector {
  public:
    // Takes the faults (ordered by time), the stream's rate and channel count
    // and the value of full scale (the spike's 0 dBFS); the stream starts
    // afresh. Allocates the memory repeats come from.
    void Reset(const FaultList& list, double rate, int channels, double fullScale);
    bool Active() const { return count_ > 0; }

    // Passes the path's next frame (channels values). `capture(const double*)`
    // is called once per captured frame it becomes: not at all while frames
    // are dropped, first the repeated frames and then it for an insert.
    template <class Capture>
    void Pass(const double* frame, Capture&& capture) {
        while (dropLeft_ == 0 && next_ < count_ && at_[next_] <= captured_)
            if (Start(faults_[next_++], capture)) return;
        if (dropLeft_ > 0) {
            --dropLeft_;
            return;
        }
        double* out = Shape(frame);
        Keep(out);
        capture(static_cast<const double*>(out));
    }
    // Frames captured since Reset.
    int64_t Captured() const { return captured_; }

  private:
    // Starts fault f at the frame about to be captured; true when that frame
    // is dropped.
    template <class Capture>
    bool Start(const InjectedFault& f, Capture&& capture) {
        if (f.kind == FaultKind::Drop) {
            dropLeft_ = Frames(f) - 1;
            return true;
        }
        if (f.kind == FaultKind::Insert) {
            const int64_t frames = std::min<int64_t>(Frames(f), captured_);
            for (int64_t k = 0; k < frames; ++k) {
                const double* again = Kept(captured_ - frames);
                std::copy(again, again + channels_, shaped_.begin());
                Keep(shaped_.data());
                capture(static_cast<const double*>(shaped_.data()));
            }
            return false;
        }
        Arm(f);
        return false;
    }
    int64_t Frames(const InjectedFault& f) const;
    void Arm(const InjectedFault& f);
    double* Shape(const double* frame);
    void Keep(const double* frame);
    const double* Kept(int64_t captured) const;

    std::array<InjectedFault, MaxInjectedFaults> faults_{};
    std::array<int64_t, MaxInjectedFaults> at_{};
    int count_ = 0;
    int next_ = 0;
    int channels_ = 2;
    double fullScale_ = 1.0;
    int64_t captured_ = 0;
    int64_t dropLeft_ = 0;
    int64_t gapEnd_ = 0;
    uint32_t gapChannels_ = 0;
    int64_t clickAt_ = -1;
    double clickValue_ = 0.0;
    uint32_t clickChannels_ = 0;
    std::vector<double> gain_;    // per channel
    std::vector<double> shaped_;  // the frame being captured
    std::vector<double> kept_;    // the last MaxFaultFrames captured frames
};

}  // namespace tonalyx::audio
