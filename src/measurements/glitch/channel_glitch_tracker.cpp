// One channel's lock-on, tracking and fault measurement.
//
// Lock-on: a window of acquireFrames is fitted with a sine whose frequency is
// refined from the nominal one; it is taken when the tone is there (above
// MinToneDbfs), at least 20 dB above the residual, and no residual stands out
// of the noise (no fault inside the window). Else the next window is tried.
//
// A fault: the residual of the followed tone reached the threshold at frame T.
// The tone as it ran a little before (the tracker's state at T - lookBack) is
// frozen, and every frame from T - lookBack on is compared with it: the frames
// off it by the threshold or more, and the silent ones where it is clearly not
// silent. From T + 1 on, three periods at a time are fitted with a sine at the
// frozen frequency, sliding on by a quarter period, until a fit leaves no
// residual at the threshold: the tone runs undisturbed again. Then:
//   - silent frames were seen: a gap, from the first to the last of them;
//   - the fitted tone differs from the frozen one by at least half the
//     threshold: a step, placed where the one model gives way to the other,
//     and a jump of phase (a drop or an insert, sized by the frames that jump
//     stands for) or of level;
//   - else a click, from the first to the last frame off the frozen tone.
// The fitted tone is where the tracker starts again. Half a second without
// such a fit (and without silence) is a lost tone, and lock-on starts afresh.
#include "channel_glitch_tracker.h"

#include "fault_measures.h"
#include "sine_fit.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace tonalyx::measurements {

namespace {

constexpr double MinToneDbfs = -70.0;         // a quieter tone is not locked onto
constexpr double MinLockSnrDb = 20.0;         // tone against the lock-on fit's residual
constexpr double SilenceBelowToneDb = -60.0;  // silent: this far below the tone (or under
                                              // the threshold)
constexpr double StepSearchSeconds = 0.1;     // longest drop or insert sized by its phase
constexpr double PhaseToleranceSigmas = 8.0;  // how far a phase may miss a whole frame count
constexpr int RenormalisePeriod = 256;

double Linear(double db) { return std::pow(10.0, db / 20.0); }

double Dbfs(double peak) { return peak > 0.0 ? 20.0 * std::log10(peak) : -400.0; }

}  // namespace

ChannelGlitchTracker::ChannelGlitchTracker(int channel, const GlitchSettings& settings,
                                           const GlitchWindows& windows, const InputRing& ring,
                                           GlitchIntake& intake)
    : channel_(channel),
      settings_(settings),
      windows_(windows),
      ring_(ring),
      intake_(intake),
      thresholdRatio_(Linear(settings.thresholdDb)),
      noiseFactor_(Linear(settings.noiseMarginDb)),
      acquired_(windows.acquireFrames),
      window_(windows.ringFrames) {}

void ChannelGlitchTracker::Process(const double* x, int count, int64_t first) {
    int i = 0;
    while (i < count) {
        switch (mode_) {
            case Mode::Acquiring: {
                const int take = std::min(count - i, windows_.acquireFrames - acquiredCount_);
                Acquire(x + i, take, first + i);
                i += take;
                break;
            }
            case Mode::Tracking:
                i += Track(x + i, count - i, first + i);
                break;
            case Mode::Measuring:
                Look(first + i, x[i]);
                TryRelock(first + i);
                ++i;
                break;
        }
    }
}

// ---- Lock-on -----------------------------------------------------------------

void ChannelGlitchTracker::Acquire(const double* x, int count, int64_t first) {
    std::copy(x, x + count, acquired_.begin() + acquiredCount_);
    acquiredCount_ += count;
    if (acquiredCount_ < windows_.acquireFrames) return;
    acquiredCount_ = 0;
    const int n = windows_.acquireFrames;
    const double omega = RefineFrequency(acquired_.data(), n, windows_.omega);
    const SineFit fit = FitSine(acquired_.data(), n, omega);
    const double size = std::abs(fit.amplitude);
    const double floor = size * thresholdRatio_;
    const bool clean = fit.residualPeak <= std::max(noiseFactor_ * fit.residualRms, floor);
    if (!fit.ok || size < Linear(MinToneDbfs) || !clean ||
        fit.residualRms > size * Linear(-MinLockSnrDb) ||
        std::abs(omega - windows_.omega) > 0.01 * windows_.omega)
        return;
    ToneState state;
    state.frame = first + count - n;
    state.amplitude = fit.amplitude;
    state.dc = fit.dc;
    state.omega = omega;
    const int64_t end = first + count;
    state.phasor = state.PhasorAt(end);
    state.frame = end;
    tracker_.Start(state, fit.residualRms, settings_.sampleRate);
    mode_ = Mode::Tracking;
}

// ---- Following the tone ------------------------------------------------------------

double ChannelGlitchTracker::Threshold() const {
    return std::max(noiseFactor_ * tracker_.NoiseRms(),
                    std::abs(tracker_.State().amplitude) * thresholdRatio_);
}

int ChannelGlitchTracker::Track(const double* x, int count, int64_t first) {
    int done = 0;
    while (done < count) {
        const int n = std::min(count - done, ToneTracker::SubBlockFrames);
        const int hit = tracker_.Step(x + done, n, Threshold());
        if (hit >= 0) {
            StartFault(first + done + hit);
            return done + hit;
        }
        done += n;
    }
    const double peak = tracker_.TakePeak();
    worstClean_ = std::max(worstClean_, peak);
    peak_ = std::max(peak_, peak);
    return done;
}

// ---- Measuring a fault -------------------------------------------------------------

void ChannelGlitchTracker::StartFault(int64_t trigger) {
    const double peak = tracker_.TakePeak();
    worstClean_ = std::max(worstClean_, peak);
    peak_ = std::max(peak_, peak);
    Fault& f = fault_;
    f = Fault{};
    f.trigger = trigger;
    f.threshold = Threshold();
    const int64_t lookFrom = trigger - windows_.lookBackFrames;
    f.before = tracker_.StateAtOrBefore(lookFrom);
    f.silence = std::max(f.threshold, std::abs(f.before.amplitude) * Linear(SilenceBelowToneDb));
    f.next = std::max({lookFrom, f.before.frame, ring_.End() - windows_.ringFrames, int64_t{0}});
    f.phasor = f.before.PhasorAt(f.next);
    f.turn = std::polar(1.0, f.before.omega);
    f.fitStart = trigger + 1;
    mode_ = Mode::Measuring;
    intake_.Triggered(channel_, trigger);
    // The frames before the trigger, from the ring.
    const int back = static_cast<int>(trigger - f.next);
    ring_.CopyChannel(channel_, f.next, back, window_.data());
    for (int k = 0; k < back; ++k) Look(f.next, window_[k]);
}

// Compares frame `frame` (== fault_.next) with the tone before the fault.
void ChannelGlitchTracker::Look(int64_t frame, double x) {
    Fault& f = fault_;
    const double model = (f.before.amplitude * f.phasor).real() + f.before.dc;
    f.phasor *= f.turn;
    if (++f.next % RenormalisePeriod == 0) f.phasor /= std::abs(f.phasor);
    const double off = std::abs(x - model);
    f.worst = std::max(f.worst, off);
    peak_ = std::max(peak_, off);
    if (off >= f.threshold) {
        if (f.firstOver < 0) f.firstOver = frame;
        f.lastOver = frame;
    }
    // Silence is zero, or the DC offset the tone rode on.
    if (std::abs(x) >= f.silence && std::abs(x - f.before.dc) >= f.silence) {
        f.silentRunStart = -1;
        return;
    }
    if (f.silentRunStart < 0) f.silentRunStart = frame;
    // Silent where the tone is clearly not, or right after such a frame: the
    // run it belongs to is part of a gap.
    if (std::abs(model - f.before.dc) >= 2.0 * f.silence || f.lastSilent == frame - 1) {
        if (f.firstSilent < 0) f.firstSilent = f.silentRunStart;
        f.lastSilent = frame;
    }
}

void ChannelGlitchTracker::TryRelock(int64_t frame) {
    Fault& f = fault_;
    const int span = windows_.fitFrames;
    if (frame != f.fitStart + span - 1) return;
    if (f.lastSilent >= f.fitStart - 1) {
        // Still in (or just out of) a gap: the fit starts after it.
        f.fitStart = std::max(f.fitStart + windows_.slideFrames, f.lastSilent + 2);
        return;
    }
    if (ring_.Holds(f.fitStart, span)) {
        ring_.CopyChannel(channel_, f.fitStart, span, window_.data());
        const SineFit fit = FitSine(window_.data(), span, f.before.omega);
        if (fit.ok && std::abs(fit.amplitude) >= 2.0 * f.silence &&
            fit.residualPeak < f.threshold) {
            ToneState after = f.before;
            after.amplitude = f.before.AmplitudeFrom(fit.amplitude, f.fitStart);
            after.dc = fit.dc;
            Conclude(after, fit.residualRms);
            return;
        }
    }
    f.fitStart += windows_.slideFrames;
    if (frame - f.trigger > windows_.unlockedLimit) LoseTone(frame);
}

void ChannelGlitchTracker::Conclude(const ToneState& after, double fitRms) {
    const Fault& f = fault_;
    GlitchEvent event;
    const double stepSize = std::abs(after.amplitude - f.before.amplitude);
    const bool gap =
        f.firstSilent >= 0 && (f.lastSilent > f.firstSilent || SilenceUnexplained(after));
    if (gap)
        DescribeGap(&event);
    else if (stepSize >= 0.5 * f.threshold)
        MeasureStep(after, fitRms, &event);
    else
        DescribeClick(&event);
    Report(event);
    ToneState resume = after;
    const int64_t next = f.fitStart + windows_.fitFrames;
    resume.phasor = after.PhasorAt(next);
    resume.frame = next;
    tracker_.Relock(resume);
    mode_ = Mode::Tracking;
}

// One silent frame is a gap only when the tone after the fault does not pass
// through zero there either (a jump of phase moves the zero crossings; two
// silent frames in a row are never a tone's).
bool ChannelGlitchTracker::SilenceUnexplained(const ToneState& after) const {
    const Fault& f = fault_;
    return std::abs(after.At(f.firstSilent) - after.dc) >= 2.0 * f.silence;
}

void ChannelGlitchTracker::DescribeGap(GlitchEvent* event) const {
    const Fault& f = fault_;
    event->kind = GlitchKind::Gap;
    event->frame = f.firstSilent;
    event->frames = f.lastSilent - f.firstSilent + 1;
}

void ChannelGlitchTracker::DescribeClick(GlitchEvent* event) const {
    const Fault& f = fault_;
    event->kind = GlitchKind::Click;
    event->frame = f.firstOver >= 0 ? f.firstOver : f.trigger;
    event->frames = f.firstOver >= 0 ? f.lastOver - f.firstOver + 1 : 1;
    event->db = Dbfs(f.worst);
}

void ChannelGlitchTracker::MeasureStep(const ToneState& after, double fitRms, GlitchEvent* event) {
    const Fault& f = fault_;
    // Where the tone changed: the best split of the frames from the look-back
    // to the end of the fit between the two tones.
    const int64_t from = std::max(f.trigger - windows_.lookBackFrames, f.before.frame);
    const int count = static_cast<int>(f.fitStart + windows_.fitFrames - from);
    event->frame = f.firstOver >= 0 ? f.firstOver : f.trigger;
    if (count <= static_cast<int>(window_.size()) && ring_.Holds(from, count)) {
        ring_.CopyChannel(channel_, from, count, window_.data());
        event->frame = ChangePoint(window_.data(), count, from, f.before, after, f.fitStart);
    }
    const std::complex<double> was = f.before.amplitude, is = after.amplitude;
    if (!IsPhaseStep(was, is)) {
        event->kind = GlitchKind::LevelStep;
        event->db = 20.0 * std::log10(std::abs(is) / std::abs(was));
        return;
    }
    // The phase of a sine fitted over n frames with noise of rms s is known
    // to about s / a * sqrt(2 / n) rad; the tone before is known better.
    const double noise = std::max(fitRms, tracker_.NoiseRms());
    const double tolerance = std::max(
        1e-7, PhaseToleranceSigmas * noise / std::abs(is) * std::sqrt(2.0 / windows_.fitFrames));
    const auto maxFrames = static_cast<int64_t>(StepSearchSeconds * settings_.sampleRate);
    const int64_t k = FramesOfPhaseStep(std::arg(is / was), f.before.omega, tolerance, maxFrames);
    event->kind = k > 0 ? GlitchKind::Drop : GlitchKind::Insert;
    event->frames = std::abs(k);
}

void ChannelGlitchTracker::Report(const GlitchEvent& event) {
    DetectedGlitch glitch;
    glitch.event = event;
    glitch.event.worstResidualDbfs = Dbfs(fault_.worst);
    glitch.event.channel = channel_;
    glitch.event.channels = 1u << channel_;
    glitch.trigger = fault_.trigger;
    intake_.Detected(glitch);
}

void ChannelGlitchTracker::LoseTone(int64_t frame) {
    const Fault& f = fault_;
    GlitchEvent event;
    event.kind = GlitchKind::LostTone;
    event.frame = f.firstOver >= 0 ? f.firstOver : f.trigger;
    event.frames = frame - event.frame + 1;
    Report(event);
    acquiredCount_ = 0;
    mode_ = Mode::Acquiring;
}

void ChannelGlitchTracker::Finish() {
    if (mode_ != Mode::Measuring) return;
    GlitchEvent event;
    if (fault_.firstSilent >= 0)
        DescribeGap(&event);
    else
        DescribeClick(&event);
    Report(event);
    acquiredCount_ = 0;
    mode_ = Mode::Acquiring;
}

// ---- What the hunt reads -------------------------------------------------------------

double ChannelGlitchTracker::TakePeak() { return std::exchange(peak_, 0.0); }

ChannelProgress ChannelGlitchTracker::Progress() const {
    ChannelProgress p;
    p.worstCleanResidualDbfs = Dbfs(worstClean_);
    if (mode_ == Mode::Acquiring) return p;
    p.locked = true;
    p.levelDbfs = Dbfs(std::abs(tracker_.State().amplitude));
    p.frequencyHz = tracker_.LoopOmega() * settings_.sampleRate / (2.0 * std::numbers::pi);
    p.thresholdDbfs = Dbfs(Threshold());
    p.noiseDbfs = Dbfs(tracker_.NoiseRms() * std::sqrt(2.0));
    return p;
}

}  // namespace tonalyx::measurements
