// One channel of a glitch hunt: locks onto the recorded tone, follows it
// (ToneTracker), and when the residual reaches the threshold measures the
// fault against the tone as it ran before: it waits for a stretch the tone
// explains again (three periods), then tells what happened in between (gap,
// drop, insert, level step, click), sizes it, and locks again from that
// stretch, so that one fault is reported once. Runs on the hunt's thread;
// allocates nothing after construction.
#pragma once

#include "glitch_event.h"
#include "glitch_settings.h"
#include "input_ring.h"
#include "tone_tracker.h"

#include <cstdint>
#include <vector>

namespace tonalyx::measurements {

// A fault as one channel found it.
struct DetectedGlitch {
    GlitchEvent event;    // number and xrun fields not yet set
    int64_t trigger = 0;  // the frame whose residual first reached the threshold
};

// Where a channel tracker hands what it finds (the hunt).
class GlitchIntake {
  public:
    virtual ~GlitchIntake() = default;
    // The channel's residual reached the threshold at `frame`; a fault at or
    // before it follows once measured.
    virtual void Triggered(int channel, int64_t frame) = 0;
    virtual void Detected(const DetectedGlitch& glitch) = 0;
};

struct ChannelProgress {
    bool locked = false;  // the model follows the tone (else it is looking for it)
    double levelDbfs = -400.0;
    double frequencyHz = 0.0;
    double thresholdDbfs = -400.0;
    double noiseDbfs = -400.0;  // the residual's rms, as a sine of that rms would read
    // The largest residual while the tone was followed undisturbed: how close
    // the clean recording came to the threshold.
    double worstCleanResidualDbfs = -400.0;
};

class ChannelGlitchTracker {
  public:
    ChannelGlitchTracker(int channel, const GlitchSettings& settings, const GlitchWindows& windows,
                         const InputRing& ring, GlitchIntake& intake);

    // This channel of the frames [first, first + count), already in the ring.
    void Process(const double* x, int count, int64_t first);
    // The input has ended: a fault still being measured is reported as far
    // as it went (a gap, or else a click).
    void Finish();

    // Whether a fault is being measured, and the frame of its trigger.
    bool Measuring() const { return mode_ == Mode::Measuring; }
    int64_t MeasuringSince() const { return fault_.trigger; }
    // The largest residual (followed tone or fault) since the last call.
    double TakePeak();
    ChannelProgress Progress() const;

  private:
    enum class Mode { Acquiring, Tracking, Measuring };

    // What is known about the fault being measured.
    struct Fault {
        int64_t trigger = 0;
        ToneState before;                   // the tone before the fault
        std::complex<double> phasor = 1.0;  // before's phasor at `next`
        std::complex<double> turn = 1.0;    // e^(j before.omega)
        int64_t next = 0;                   // the next frame to look at
        double threshold = 0.0;
        double silence = 0.0;  // below this a frame is silent
        double worst = 0.0;
        int64_t firstOver = -1, lastOver = -1;
        int64_t firstSilent = -1, lastSilent = -1;  // the gap, if any
        int64_t silentRunStart = -1;
        int64_t fitStart = 0;  // the stretch the next re-lock fit takes
    };

    void Acquire(const double* x, int count, int64_t first);
    int Track(const double* x, int count, int64_t first);
    double Threshold() const;
    void StartFault(int64_t trigger);
    void Look(int64_t frame, double x);
    void TryRelock(int64_t frame);
    void Conclude(const ToneState& after, double fitRms);
    bool SilenceUnexplained(const ToneState& after) const;
    void DescribeGap(GlitchEvent* event) const;
    void DescribeClick(GlitchEvent* event) const;
    void MeasureStep(const ToneState& after, double fitRms, GlitchEvent* event);
    void Report(const GlitchEvent& event);
    void LoseTone(int64_t frame);

    int channel_;
    GlitchSettings settings_;
    GlitchWindows windows_;
    const InputRing& ring_;
    GlitchIntake& intake_;
    double thresholdRatio_;  // the threshold against the tone's peak
    double noiseFactor_;     // the threshold against the residual's rms

    Mode mode_ = Mode::Acquiring;
    ToneTracker tracker_;
    std::vector<double> acquired_;  // the frames of the lock-on fit
    int acquiredCount_ = 0;
    Fault fault_;
    std::vector<double> window_;  // a stretch copied from the ring
    double peak_ = 0.0;
    double worstClean_ = 0.0;
};

}  // namespace tonalyx::measurements
