// The hunt: input through the ring to the channel trackers, their faults held
// until settled, joined across channels, matched with xrun notes and handed
// to the sink with their snippets.
#include "glitch_hunt.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace tonalyx::measurements {

GlitchHunt::GlitchHunt(const GlitchSettings& settings, GlitchSink& sink)
    : settings_(settings),
      windows_(settings),
      sink_(sink),
      ring_(windows_.ringFrames, settings.channels),
      captures_(settings.snippetSlots, windows_.lookBackFrames + windows_.snippetSideFrames,
                windows_.snippetSideFrames, windows_.lookBackFrames, settings.channels),
      strip_(StripPoints, std::llround(StripSecondsPerPoint * settings.sampleRate)),
      channelScratch_(GlitchChunkFrames),
      floatScratch_(static_cast<size_t>(GlitchChunkFrames) * settings.channels) {
    GlitchIntake& intake = *this;
    for (int c = 0; c < settings.channels; ++c)
        trackers_.push_back(
            std::make_unique<ChannelGlitchTracker>(c, settings_, windows_, ring_, intake));
    triggerSlot_.fill(-1);
    held_.reserve(MaxHeldEvents);
}

GlitchHunt::~GlitchHunt() = default;

void GlitchHunt::Feed(const float* interleaved, int64_t frames) {
    while (frames > 0 && !finished_) {
        const int count = static_cast<int>(std::min<int64_t>(frames, GlitchChunkFrames));
        FeedChunk(interleaved, count);
        interleaved += static_cast<size_t>(count) * settings_.channels;
        frames -= count;
    }
}

void GlitchHunt::Feed(const int16_t* interleaved, int64_t frames) {
    while (frames > 0 && !finished_) {
        const int count = static_cast<int>(std::min<int64_t>(frames, GlitchChunkFrames));
        const size_t samples = static_cast<size_t>(count) * settings_.channels;
        for (size_t i = 0; i < samples; ++i) floatScratch_[i] = interleaved[i] / 32768.0f;
        FeedChunk(floatScratch_.data(), count);
        interleaved += samples;
        frames -= count;
    }
}

void GlitchHunt::FeedChunk(const float* interleaved, int count) {
    ring_.Write(interleaved, count);
    const int channels = settings_.channels;
    double peak = 0.0;
    for (int c = 0; c < channels; ++c) {
        for (int k = 0; k < count; ++k) channelScratch_[k] = interleaved[k * channels + c];
        trackers_[c]->Process(channelScratch_.data(), count, done_);
        peak = std::max(peak, trackers_[c]->TakePeak());
    }
    strip_.Add(done_, peak);
    done_ += count;
    captures_.Fill(ring_);
    ReleaseDue(false);
}

void GlitchHunt::NoteAudioSystemXrun(int64_t frame) {
    xruns_[xrunsNoted_ % KeptXrunNotes] = frame;
    ++xrunsNoted_;
}

void GlitchHunt::Finish() {
    if (finished_) return;
    for (auto& tracker : trackers_) tracker->Finish();
    captures_.Fill(ring_);
    ReleaseDue(true);
    finished_ = true;
}

// ---- From the channel trackers -------------------------------------------------------

void GlitchHunt::Triggered(int channel, int64_t frame) {
    triggerSlot_[channel] = captures_.Open(frame);
}

void GlitchHunt::Detected(const DetectedGlitch& glitch) {
    const int channel = glitch.event.channel;
    const int slot = std::exchange(triggerSlot_[channel], -1);
    if (held_.size() >= MaxHeldEvents) {
        ++eventsLost_;
        captures_.Release(slot);
        return;
    }
    held_.push_back({glitch, slot});
}

// ---- Settling held events ----------------------------------------------------------

// A fault still being measured lands within a look-back of its trigger; one
// whose trigger lies farther from the event cannot join it (a channel that
// stays silent for an hour holds back nothing else).
bool GlitchHunt::MayStillJoin(const GlitchEvent& event) const {
    const int64_t reach = windows_.lookBackFrames + windows_.mergeFrames;
    for (const auto& tracker : trackers_) {
        if (tracker->Measuring() && std::abs(tracker->MeasuringSince() - event.frame) <= reach)
            return true;
    }
    return false;
}

void GlitchHunt::ReleaseDue(bool all) {
    while (!held_.empty()) {
        size_t earliest = 0;
        for (size_t i = 1; i < held_.size(); ++i)
            if (held_[i].glitch.event.frame < held_[earliest].glitch.event.frame) earliest = i;
        const DetectedGlitch& first = held_[earliest].glitch;
        if (!all && (done_ < first.trigger + windows_.holdFrames || MayStillJoin(first.event)))
            return;
        Release(earliest);
    }
}

// Hands held event `index` on, joined with the others of its kind at (about)
// its frame on other channels.
void GlitchHunt::Release(size_t index) {
    GlitchEvent event = held_[index].glitch.event;
    int slot = held_[index].slot;
    held_[index] = held_.back();
    held_.pop_back();
    for (size_t i = 0; i < held_.size();) {
        const GlitchEvent& other = held_[i].glitch.event;
        if (other.kind != event.kind ||
            std::abs(other.frame - event.frame) > windows_.mergeFrames) {
            ++i;
            continue;
        }
        event.channels |= other.channels;
        event.worstResidualDbfs = std::max(event.worstResidualDbfs, other.worstResidualDbfs);
        if (slot < 0)
            slot = held_[i].slot;
        else
            captures_.Release(held_[i].slot);
        held_[i] = held_.back();
        held_.pop_back();
    }
    event.channel = std::countr_zero(event.channels);
    event.number = ++events_;
    MatchXrun(&event);
    if (slot >= 0) {
        const GlitchSnippet snippet = captures_.View(slot, settings_.sampleRate);
        sink_.OnGlitch(event, &snippet);
    } else {
        ++snippetsMissed_;
        sink_.OnGlitch(event, nullptr);
    }
    captures_.Release(slot);
}

void GlitchHunt::MatchXrun(GlitchEvent* event) const {
    const auto window =
        static_cast<int64_t>(std::llround(settings_.xrunMatchSeconds * settings_.sampleRate));
    const int64_t kept = std::min<int64_t>(xrunsNoted_, KeptXrunNotes);
    for (int64_t i = 0; i < kept; ++i) {
        const int64_t note = xruns_[i];
        const int64_t distance = std::abs(note - event->frame);
        if (distance > window) continue;
        if (!event->audioSystemXrun || distance < std::abs(event->xrunFrame - event->frame)) {
            event->audioSystemXrun = true;
            event->xrunFrame = note;
        }
    }
}

GlitchProgress GlitchHunt::Progress() const {
    GlitchProgress p;
    p.frames = done_;
    p.seconds = static_cast<double>(done_) / settings_.sampleRate;
    p.events = events_;
    p.snippetsMissed = snippetsMissed_;
    p.eventsLost = eventsLost_;
    p.xrunsNoted = xrunsNoted_;
    p.channels = settings_.channels;
    for (int c = 0; c < settings_.channels; ++c) {
        p.channel[c] = trackers_[c]->Progress();
        p.worstCleanResidualDbfs =
            std::max(p.worstCleanResidualDbfs, p.channel[c].worstCleanResidualDbfs);
    }
    return p;
}

}  // namespace tonalyx::measurements
