// The made-up recording: rotating phasors for the sines, a table of Gaussian
// noise, the injector between the two.
#include "glitch_tone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

using tonalyx::audio::FaultFrame;
using tonalyx::audio::FaultKind;
using tonalyx::audio::FaultList;
using tonalyx::audio::InjectedFault;
using tonalyx::measurements::CheckGlitchSettings;
using tonalyx::measurements::GlitchEvent;
using tonalyx::measurements::GlitchHunt;
using tonalyx::measurements::GlitchKind;
using tonalyx::measurements::GlitchKindName;
using tonalyx::measurements::GlitchSettings;
using tonalyx::measurements::GlitchSnippet;

namespace {
// One pass reads the whole table once; with two channels at 48 kHz that is 96,000 values a second,
// so a pass lasts about 10.4 s. The length itself is never a valid index, and noiseAt_ holding it
// means that a new pass is due.
constexpr size_t NoiseTableLength = 1'000'003;  // prime
// Each turn multiplies the phasor and leaves a little rounding error in its length, which would
// slowly change the tone's level over hours. NextSource sets the length back to 1 every this many
// frames.
constexpr int RenormalisePeriod = 1024;
}  // namespace

// Works out per channel the turn of one frame: 997 Hz with 50 ppm becomes 997.04985 Hz, divided by
// the rate. The same shape and faults give the same recording, since both random generators are
// seeded from shape.seed.
ToneRecording::ToneRecording(const ToneShape& shape, const FaultList& faults)
    : shape_(shape), amplitude_(std::pow(10.0, shape.levelDbfs / 20.0)) {
    for (int c = 0; c < shape.channels; ++c) {
        const double omega =
            2.0 * std::numbers::pi * shape.hz * (1.0 + shape.ppm[c] * 1e-6) / shape.rate;
        turn_.push_back(std::polar(1.0, omega));
        phasor_.push_back(std::polar(1.0, 0.7 + 1.3 * c));  // channels start at other phases
    }
    injector_.Reset(faults, shape.rate, shape.channels, 1.0);
    // At -300 dBFS or below the table stays empty, which is what Finish and NextClean test to
    // leave the noise out.
    if (shape.noiseDbfs > -300) {
        std::mt19937 random(shape.seed);
        std::normal_distribution<float> gauss(0.0f, 1.0f);
        // The level is against a full-scale sine's rms, 1/sqrt(2), hence the division: -90 dBFS
        // gives an rms of about 2.24e-5, or 0.73 of a 16-bit step.
        const double rms = std::pow(10.0, shape.noiseDbfs / 20.0) / std::sqrt(2.0);
        noise_.resize(NoiseTableLength);
        for (float& n : noise_) n = static_cast<float>(rms * gauss(random));
        noiseStarts_.seed(shape.seed + 1);
        // Needed for more than the random start: noiseLeft_ is still 0 here, and NextNoise would
        // count it down past zero if no pass were begun first.
        noiseAt_ = NoiseTableLength;  // the first frame starts a pass
    }
    pending_.reserve(static_cast<size_t>(tonalyx::audio::MaxFaultFrames + 1) * shape.channels);
}

// Gives the present frame and then turns the phasors to the next one, so the first frame has the
// starting phases. The sine is the imaginary part.
void ToneRecording::NextSource(double* frame) {
    for (int c = 0; c < shape_.channels; ++c) {
        frame[c] = amplitude_ * phasor_[c].imag();
        phasor_[c] *= turn_[c];
    }
    if (++sourceFrames_ % RenormalisePeriod == 0)
        for (auto& p : phasor_) p /= std::abs(p);
}

// The table read in order, from another place and with the other sign on
// each pass, so that hours of noise do not repeat.
float ToneRecording::NextNoise() {
    if (noiseAt_ == NoiseTableLength) {
        noiseAt_ = noiseStarts_() % NoiseTableLength;
        noiseSign_ = -noiseSign_;
        noiseLeft_ = NoiseTableLength;
    }
    const float n = noiseSign_ * noise_[noiseAt_];
    // The end of the pass is tested before the wrap. A pass starting at 1,000,000 reads up to
    // 1,000,002, wraps to 0 and ends after 999,999, each entry read once. The wrap must go to 0 at
    // once, or the index would be taken for the sign of a new pass.
    if (--noiseLeft_ == 0)
        noiseAt_ = NoiseTableLength;
    else if (++noiseAt_ == NoiseTableLength)
        noiseAt_ = 0;
    return n;
}

// Runs after the injector, so the noise lies over the faults too and a silent gap still carries
// it. Clipping to full scale happens only with round16.
void ToneRecording::Finish(const double* frame, float* out) {
    for (int c = 0; c < shape_.channels; ++c) {
        double v = frame[c];
        if (!noise_.empty()) v += NextNoise();
        if (shape_.round16) {
            // Round half away from zero; a cast, which is much faster than nearbyint.
            const double scaled = std::clamp(v * 32768.0, -32768.0, 32767.0);
            // The cast cuts towards zero, so 2.5 becomes 3 and -2.5 becomes -3. The limits hold as
            // well: 32767.5 is cut to 32767 and -32768.5 to -32768.
            v = static_cast<int>(scaled + (scaled >= 0.0 ? 0.5 : -0.5)) / 32768.0;
        }
        out[c] = static_cast<float>(v);
    }
}

// With faults, frames go one by one from NextSource through the injector and Finish into pending_,
// and from there to the caller; without, NextClean writes the block directly.
void ToneRecording::Next(float* out, int frames) {
    if (!injector_.Active()) {
        NextClean(out, frames);
        return;
    }
    const int channels = shape_.channels;
    double frame[tonalyx::measurements::MaxGlitchChannels];
    for (int done = 0; done < frames; ++done) {
        // A loop and not an if, because a source frame may yield no captured frame, as in a drop,
        // or several, as in an insert. pending_ is refilled only once it is used up.
        while (pendingAt_ >= pending_.size()) {
            pending_.clear();
            pendingAt_ = 0;
            NextSource(frame);
            injector_.Pass(frame, [&](const double* captured) {
                float finished[tonalyx::measurements::MaxGlitchChannels];
                Finish(captured, finished);
                pending_.insert(pending_.end(), finished, finished + channels);
            });
        }
        std::copy_n(&pending_[pendingAt_], channels, out + static_cast<size_t>(done) * channels);
        // The position outlives the call, so frames left over from an insert open the next block
        // and the block size does not change the recording.
        pendingAt_ += channels;
    }
}

// With no faults: each channel's sine in one tight loop, four phasors a
// frame apart each turned by four frames (independent chains, so the loop
// pipelines), the noise added, the sum rounded.
void ToneRecording::NextClean(float* out, int frames) {
    // Noise is drawn for a whole block of one channel before the next channel, so with several
    // channels the noise values, unlike the sines, depend on the block size.
    const int channels = shape_.channels;
    for (int c = 0; c < channels; ++c) {
        std::complex<double> p[4] = {phasor_[c]};
        for (int j = 1; j < 4; ++j) p[j] = p[j - 1] * turn_[c];
        // p[3] turned once more is four frames after p[0], so the quotient is the turn of four
        // frames.
        const std::complex<double> turn4 = p[3] * turn_[c] / p[0];
        const double tr = turn4.real(), ti = turn4.imag();
        double pr[4], pi[4];
        for (int j = 0; j < 4; ++j) pr[j] = p[j].real(), pi[j] = p[j].imag();
        for (int n = 0; n < frames; n += 4) {
            for (int j = 0; j < 4 && n + j < frames; ++j) {
                double v = amplitude_ * pi[j];
                if (!noise_.empty()) v += NextNoise();
                if (shape_.round16) {
                    const double scaled = std::clamp(v * 32768.0, -32768.0, 32767.0);
                    v = static_cast<int>(scaled + (scaled >= 0.0 ? 0.5 : -0.5)) / 32768.0;
                }
                out[static_cast<size_t>(n + j) * channels + c] = static_cast<float>(v);
            }
            // All four are turned even after a partly used last group; the step back below counts
            // on it.
            for (int j = 0; j < 4; ++j) {
                // The new real part waits in r because the imaginary part still needs the old one.
                const double r = pr[j] * tr - pi[j] * ti;
                pi[j] = pr[j] * ti + pi[j] * tr;
                pr[j] = r;
            }
        }
        // The phasor of the first frame after the block.
        const int j = frames % 4;
        std::complex<double> next(pr[j], pi[j]);
        // After a partial group the phasors stand one group too far. With 10 frames three groups
        // were turned, so pr[2] belongs to frame 14, and dividing by turn4 brings it back to frame
        // 10.
        if (j != 0) next /= turn4;
        phasor_[c] = next / std::abs(next);
    }
    sourceFrames_ += frames;
}

// The length is counted at the hunt's sample rate, not the tone's. The last block may be shorter:
// 1.05 s at 48 kHz in blocks of 4800 is ten full blocks and one of 2400. blockFrames must be above
// 0, or the loop would not end.
void Hunt(ToneRecording& tone, GlitchHunt& hunt, double seconds, int blockFrames) {
    std::vector<float> block(static_cast<size_t>(blockFrames) * tone.Channels());
    const auto total = static_cast<int64_t>(std::llround(seconds * hunt.Settings().sampleRate));
    for (int64_t done = 0; done < total; done += blockFrames) {
        const int n = static_cast<int>(std::min<int64_t>(blockFrames, total - done));
        tone.Next(block.data(), n);
        hunt.Feed(block.data(), n);
    }
    hunt.Finish();
}

// Adds one entry to each of the three lists, an empty one where there is no snippet, so the same
// index means the same event until a list is sorted on its own. The snippet's sample pointer is
// cleared, and the samples are copied only if keepSamples was set before the event came.
void EventLog::OnGlitch(const GlitchEvent& event, const GlitchSnippet* snippet) {
    events.push_back(event);
    GlitchSnippet copy;
    if (snippet) copy = *snippet;
    copy.samples = nullptr;
    snippets.push_back(copy);
    if (keepSamples && snippet)
        snippetSamples.emplace_back(
            snippet->samples,
            snippet->samples + static_cast<size_t>(snippet->frames) * snippet->channels);
    else
        snippetSamples.emplace_back();
}

// ---- Checking what was found ----------------------------------------------------

GlitchKind KindFound(FaultKind kind) {
    switch (kind) {
        case FaultKind::Drop:
            return GlitchKind::Drop;
        case FaultKind::Insert:
            return GlitchKind::Insert;
        case FaultKind::Gap:
            return GlitchKind::Gap;
        case FaultKind::Click:
            return GlitchKind::Click;
        case FaultKind::Level:
            return GlitchKind::LevelStep;
    }
    return GlitchKind::LostTone;
}

namespace {

std::string Describe(const InjectedFault& f) {
    return std::string(GlitchKindName(KindFound(f.kind))) + " at " + std::to_string(f.seconds) +
           " s, size " + std::to_string(f.size);
}

}  // namespace

// The channels are printed as a bit mask in decimal, so 3 stands for the first two channels.
std::string Listed(const std::vector<GlitchEvent>& found) {
    std::string text;
    for (const GlitchEvent& e : found)
        text += std::string(GlitchKindName(e.kind)) + " at " + std::to_string(e.frame) + " ch " +
                std::to_string(e.channels) + " frames " + std::to_string(e.frames) + " db " +
                std::to_string(e.db) + " worst " + std::to_string(e.worstResidualDbfs) + "\n";
    return text;
}

void ExpectFaultsFound(const FaultList& faults, const std::vector<GlitchEvent>& found,
                       const ToneShape& shape) {
    // Ends this check at a wrong count, since found[i] below needs one event for each fault; the
    // calling test itself runs on.
    ASSERT_EQ(found.size(), static_cast<size_t>(faults.count)) << Listed(found);
    std::vector<InjectedFault> truth(faults.items.begin(), faults.items.begin() + faults.count);
    // Faults may be listed in any order, while `found` comes by frame, so both must be in time
    // order before they are paired by index.
    std::sort(truth.begin(), truth.end(),
              [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    const uint32_t all = (1u << shape.channels) - 1;
    for (size_t i = 0; i < truth.size(); ++i) {
        const InjectedFault& f = truth[i];
        const GlitchEvent& e = found[i];
        SCOPED_TRACE(Describe(f));
        EXPECT_EQ(e.kind, KindFound(f.kind));
        EXPECT_NEAR(static_cast<double>(e.frame), static_cast<double>(FaultFrame(f, shape.rate)),
                    1.0);
        // A drop or insert shifts whole frames and so must show on every channel, whatever the
        // fault's own mask says. For other kinds the mask is cut to the channels recorded: with
        // two, `all` is 3.
        const bool wholeFrames = f.kind == FaultKind::Drop || f.kind == FaultKind::Insert;
        EXPECT_EQ(e.channels, wholeFrames ? all : (f.channels & all));
        switch (f.kind) {
            case FaultKind::Drop:
            case FaultKind::Insert:
                EXPECT_EQ(e.frames, static_cast<int64_t>(f.size));
                break;
            case FaultKind::Gap:
                EXPECT_NEAR(static_cast<double>(e.frames), f.size, 1.0);
                break;
            case FaultKind::Click:
                EXPECT_NEAR(e.db, f.size, 0.5);
                break;
            case FaultKind::Level:
                EXPECT_NEAR(e.db, f.size, 0.02);
                break;
        }
    }
}

std::vector<GlitchEvent> HuntTone(const ToneShape& shape, const FaultList& faults, double seconds,
                                  int blockFrames, GlitchSettings settings,
                                  tonalyx::measurements::GlitchProgress* progress) {
    // These three are overwritten whatever the caller passed, so the hunt and the recording agree
    // on them.
    settings.sampleRate = shape.rate;
    settings.channels = shape.channels;
    settings.toneHz = shape.hz;
    EXPECT_EQ(CheckGlitchSettings(settings), "");
    EventLog log;
    GlitchHunt hunt(settings, log);
    ToneRecording tone(shape, faults);
    Hunt(tone, hunt, seconds, blockFrames);
    // Taken after Hunt has called Finish, so it is the final state.
    if (progress) *progress = hunt.Progress();
    // Puts the events in frame order, which ExpectFaultsFound relies on.
    std::sort(log.events.begin(), log.events.end(),
              [](const auto& a, const auto& b) { return a.frame < b.frame; });
    return log.events;
}
