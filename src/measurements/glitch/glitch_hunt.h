// A glitch hunt over a recording of a steady sine: fed the captured frames
// block by block, it follows the tone in every channel and hands each fault
// (drop, insert, gap, click, level step, lost tone) to a sink once, with the
// sound around it. Events found on several channels at one frame are one
// event. The audio system's own count of xruns can be noted as it changes;
// an event near such a note says so.
//
// Thread: one thread creates the hunt and calls everything on it; the sink
// runs on that thread, inside Feed and Finish. Meant for a worker fed with
// the pump's capture blocks (never the pump itself: an event's measurement
// and the sink take time). After construction nothing allocates: the input
// history, the snippet slots, the held events and the strip are sized once,
// so memory stays the same however long the run.
#pragma once

#include "channel_glitch_tracker.h"
#include "glitch_event.h"
#include "glitch_settings.h"
#include "input_ring.h"
#include "residual_strip.h"
#include "snippet_captures.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tonalyx::measurements {

// Receives each event once, in the order they are settled (by frame, except
// that a long gap is settled when it ends).
class GlitchSink {
  public:
    virtual ~GlitchSink() = default;
    // `snippet` is null when no snippet slot was free at the fault.
    virtual void OnGlitch(const GlitchEvent& event, const GlitchSnippet* snippet) = 0;
};

struct GlitchProgress {
    int64_t frames = 0;  // fed so far
    double seconds = 0.0;
    int64_t events = 0;  // handed to the sink so far
    // The largest residual while every fault was away, over all channels.
    double worstCleanResidualDbfs = -400.0;
    int64_t snippetsMissed = 0;  // events with no snippet: every slot was busy
    int64_t eventsLost = 0;      // faults past the held-event limit (a storm of them)
    int64_t xrunsNoted = 0;
    int channels = 0;
    std::array<ChannelProgress, MaxGlitchChannels> channel{};
};

class GlitchHunt final : private GlitchIntake {
  public:
    static constexpr int MaxHeldEvents = 256;
    static constexpr int KeptXrunNotes = 64;
    static constexpr int StripPoints = 4096;
    static constexpr double StripSecondsPerPoint = 0.1;  // at the start

    // The settings must pass CheckGlitchSettings.
    GlitchHunt(const GlitchSettings& settings, GlitchSink& sink);
    ~GlitchHunt() override;
    GlitchHunt(const GlitchHunt&) = delete;  // the trackers hold on to its ring
    GlitchHunt& operator=(const GlitchHunt&) = delete;

    // The next `frames` frames, interleaved (settings.channels per frame).
    // Float at full scale 1.0, or 16-bit integer.
    void Feed(const float* interleaved, int64_t frames);
    void Feed(const int16_t* interleaved, int64_t frames);
    // The audio system counted an xrun (underrun, overflow) when the
    // recording was at about `frame`. Note it as soon as the count changes:
    // events are held for settings.xrunMatchSeconds to meet such notes.
    void NoteAudioSystemXrun(int64_t frame);
    // The input has ended: every event still being measured or held is
    // handed on. Feed nothing after it.
    void Finish();

    GlitchProgress Progress() const;
    const ResidualStrip& Strip() const { return strip_; }
    const GlitchSettings& Settings() const { return settings_; }

  private:
    struct Held {
        DetectedGlitch glitch;
        int slot = -1;
    };

    void FeedChunk(const float* interleaved, int count);
    void Triggered(int channel, int64_t frame) override;
    void Detected(const DetectedGlitch& glitch) override;
    void ReleaseDue(bool all);
    bool MayStillJoin(const GlitchEvent& event) const;
    void Release(size_t index);
    void MatchXrun(GlitchEvent* event) const;

    GlitchSettings settings_;
    GlitchWindows windows_;
    GlitchSink& sink_;
    InputRing ring_;
    SnippetCaptures captures_;
    ResidualStrip strip_;
    std::vector<std::unique_ptr<ChannelGlitchTracker>> trackers_;
    std::vector<double> channelScratch_;  // one channel of a chunk
    std::vector<float> floatScratch_;     // a chunk of 16-bit input as float
    std::array<int, MaxGlitchChannels> triggerSlot_{};
    std::vector<Held> held_;  // capacity MaxHeldEvents, never more
    std::array<int64_t, KeptXrunNotes> xruns_{};
    int64_t xrunsNoted_ = 0;
    int64_t done_ = 0;  // frames fed
    int64_t events_ = 0;
    int64_t eventsLost_ = 0;
    int64_t snippetsMissed_ = 0;
    bool finished_ = false;
};

}  // namespace tonalyx::measurements
