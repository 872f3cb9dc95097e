// The glitch hunt around its detector: the snippet of each event, xrun notes
// matched to events, snippet slots running out, the residual strip over a long
// run, the progress figures, 16-bit input, the settings it refuses, and the
// snippets written as files.
#include "glitch_tone.h"
#include "measurements/glitch_snippet_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace tonalyx::measurements;
using tonalyx::audio::FaultKind;
using tonalyx::audio::FaultList;

namespace {

constexpr int Block = 4800;

// Feeds `blocks` blocks of `tone` to `hunt`, keeping a copy of all of it.
void FeedBlocks(ToneRecording& tone, GlitchHunt& hunt, int blocks, std::vector<float>* fed) {
    std::vector<float> block(static_cast<size_t>(Block) * tone.Channels());
    for (int k = 0; k < blocks; ++k) {
        tone.Next(block.data(), Block);
        hunt.Feed(block.data(), Block);
        if (fed) fed->insert(fed->end(), block.begin(), block.end());
    }
}

}  // namespace

// The snippet holds the fed frames themselves, from at least the snippet
// length before the event's frame to at least as long after it.
TEST(GlitchHunt, SnippetHoldsTheSoundAroundTheEvent) {
    ToneShape shape;
    shape.noiseDbfs = -90.0;
    FaultList faults;
    faults.Add({FaultKind::Click, 1.3, -20, 2});
    ToneRecording tone(shape, faults);
    EventLog log;
    log.keepSamples = true;
    GlitchHunt hunt(GlitchSettings{}, log);
    std::vector<float> fed;
    FeedBlocks(tone, hunt, 20, &fed);
    hunt.Finish();
    ASSERT_EQ(log.events.size(), 1u) << Listed(log.events);
    const GlitchEvent& e = log.events[0];
    const GlitchSnippet& s = log.snippets[0];
    const int64_t side = 2400;  // 50 ms
    EXPECT_EQ(e.frame, 62400);
    EXPECT_EQ(s.channels, 2);
    EXPECT_EQ(s.sampleRate, 48000.0);
    EXPECT_LE(s.firstFrame, e.frame - side);
    EXPECT_GE(s.firstFrame + s.frames, e.frame + side);
    EXPECT_LT(s.frames, 2 * side + 200);  // a look-back of two periods and a little
    const std::vector<float>& kept = log.snippetSamples[0];
    ASSERT_EQ(kept.size(), static_cast<size_t>(s.frames) * 2);
    const float* from = &fed[static_cast<size_t>(s.firstFrame) * 2];
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), from));
}

// An xrun noted near an event (within xrunMatchSeconds) marks it; one noted
// a second away does not.
TEST(GlitchHunt, XrunNotesMarkTheEventsNearThem) {
    ToneShape shape;
    shape.noiseDbfs = -90.0;
    FaultList faults;
    faults.Add({FaultKind::Gap, 1.3, 256});
    faults.Add({FaultKind::Drop, 2.3, 64});
    ToneRecording tone(shape, faults);
    EventLog log;
    GlitchHunt hunt(GlitchSettings{}, log);
    FeedBlocks(tone, hunt, 14, nullptr);            // to 1.4 s: the gap is in, not yet settled
    hunt.NoteAudioSystemXrun(62400 + 4000);         // 83 ms after the gap
    FeedBlocks(tone, hunt, 10, nullptr);            // to 2.4 s
    hunt.NoteAudioSystemXrun(2.3 * 48000 + 48000);  // a second after the drop
    FeedBlocks(tone, hunt, 6, nullptr);
    hunt.Finish();
    ASSERT_EQ(log.events.size(), 2u) << Listed(log.events);
    EXPECT_TRUE(log.events[0].audioSystemXrun);
    EXPECT_EQ(log.events[0].xrunFrame, 66400);
    EXPECT_FALSE(log.events[1].audioSystemXrun);
    EXPECT_EQ(log.events[1].xrunFrame, -1);
    EXPECT_EQ(hunt.Progress().xrunsNoted, 2);
}

// With one snippet slot, a second fault while the first still holds it gets
// no snippet; the event is handed on all the same and the miss is counted.
TEST(GlitchHunt, EventWithoutAFreeSnippetSlotIsCounted) {
    ToneShape shape;
    FaultList faults;
    faults.Add({FaultKind::Click, 1.3, -20, 1});
    faults.Add({FaultKind::Click, 1.31, -20, 2});
    faults.Add({FaultKind::Click, 2.3, -20, 1});  // the slot is free again
    ToneRecording tone(shape, faults);
    EventLog log;
    GlitchSettings settings;
    settings.snippetSlots = 1;
    GlitchHunt hunt(settings, log);
    FeedBlocks(tone, hunt, 30, nullptr);
    hunt.Finish();
    ASSERT_EQ(log.events.size(), 3u) << Listed(log.events);
    EXPECT_GT(log.snippets[0].frames, 0);
    EXPECT_EQ(log.snippets[1].frames, 0);  // none
    EXPECT_GT(log.snippets[2].frames, 0);
    EXPECT_EQ(hunt.Progress().snippetsMissed, 1);
}

// Over 1000 s the strip keeps at most its 4096 points by joining neighbours
// (0.1 s, then 0.2 s, then 0.4 s a point); the point of the click holds it,
// every other stays below the threshold.
TEST(GlitchHunt, ResidualStripStaysBoundedAndShowsTheEvent) {
    ToneShape shape;
    shape.noiseDbfs = -90.0;
    FaultList faults;
    faults.Add({FaultKind::Click, 500.0, -20});
    ToneRecording tone(shape, faults);
    EventLog log;
    GlitchHunt hunt(GlitchSettings{}, log);
    FeedBlocks(tone, hunt, 10000, nullptr);
    const ResidualStrip& strip = hunt.Strip();
    EXPECT_EQ(strip.FramesPerPoint(), 4 * 4800);
    // 2048 points of 0.2 s up to 819.2 s, then 0.4 s a point: 2500 points,
    // the last still being gathered.
    EXPECT_EQ(strip.Size(), 2499);
    const int clickPoint = static_cast<int>(500.0 / 0.4);
    EXPECT_NEAR(20 * std::log10(strip.Peak(clickPoint)), -20.0, 0.5);
    const double threshold = std::pow(10.0, hunt.Progress().channel[0].thresholdDbfs / 20);
    // The first point holds the lock-on (nothing is followed before it).
    for (int i = 1; i < strip.Size(); ++i) {
        if (i != clickPoint) {
            ASSERT_LT(strip.Peak(i), threshold) << "point " << i;
        }
    }
}

// The progress figures follow the tone: level, frequency with its drift,
// the noise of the recording, a threshold above both.
TEST(GlitchHunt, ProgressShowsLevelFrequencyNoiseAndThreshold) {
    ToneShape shape;
    shape.noiseDbfs = -90.0;
    shape.ppm[0] = 100.0;
    shape.ppm[1] = -50.0;
    shape.levelDbfs = -12.0;
    ToneRecording tone(shape);
    EventLog log;
    GlitchHunt hunt(GlitchSettings{}, log);
    FeedBlocks(tone, hunt, 50, nullptr);
    const GlitchProgress p = hunt.Progress();
    EXPECT_EQ(p.frames, 50 * Block);
    EXPECT_DOUBLE_EQ(p.seconds, 5.0);
    EXPECT_EQ(p.events, 0);
    // Noise of -90 dBFS and the 16-bit rounding, as a sine of that rms would read.
    const double noiseRms =
        std::hypot(std::pow(10.0, -90.0 / 20) / std::sqrt(2.0), 1.0 / 32768 / std::sqrt(12.0));
    for (int c = 0; c < 2; ++c) {
        const ChannelProgress& ch = p.channel[c];
        EXPECT_TRUE(ch.locked);
        EXPECT_NEAR(ch.levelDbfs, -12.0, 0.01);
        EXPECT_NEAR(ch.frequencyHz, 997.0 * (1 + shape.ppm[c] * 1e-6), 0.002);
        EXPECT_NEAR(ch.noiseDbfs, 20 * std::log10(noiseRms * std::sqrt(2.0)), 0.5);
        // The threshold is a peak 20 dB above the rms (which reads 3 dB up as a sine).
        EXPECT_NEAR(ch.thresholdDbfs, ch.noiseDbfs + 20.0 - 3.01, 0.5);
        EXPECT_LT(ch.worstCleanResidualDbfs, ch.thresholdDbfs);
    }
    EXPECT_EQ(p.worstCleanResidualDbfs,
              std::max(p.channel[0].worstCleanResidualDbfs, p.channel[1].worstCleanResidualDbfs));
}

// 16-bit input is the same recording as its float form.
TEST(GlitchHunt, SixteenBitInputFindsWhatFloatInputFinds) {
    ToneShape shape;
    shape.noiseDbfs = -90.0;
    FaultList faults;
    faults.Add({FaultKind::Drop, 1.3, 7});
    faults.Add({FaultKind::Level, 2.1, -3, 1});
    ToneRecording tone(shape, faults);
    EventLog asFloat, asInt;
    GlitchHunt floatHunt(GlitchSettings{}, asFloat), intHunt(GlitchSettings{}, asInt);
    std::vector<float> block(2 * 960);
    std::vector<int16_t> samples(block.size());
    for (int k = 0; k < 150; ++k) {
        tone.Next(block.data(), 960);
        for (size_t i = 0; i < block.size(); ++i)
            samples[i] = static_cast<int16_t>(std::lround(block[i] * 32768.0f));
        floatHunt.Feed(block.data(), 960);
        intHunt.Feed(samples.data(), 960);
    }
    floatHunt.Finish();
    intHunt.Finish();
    ASSERT_EQ(asInt.events.size(), 2u) << Listed(asInt.events);
    ASSERT_EQ(asFloat.events.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(asInt.events[i].kind, asFloat.events[i].kind);
        EXPECT_EQ(asInt.events[i].frame, asFloat.events[i].frame);
        EXPECT_EQ(asInt.events[i].channels, asFloat.events[i].channels);
    }
}

TEST(GlitchSettings, RefusesWhatCannotBeHuntedWithOneLine) {
    EXPECT_EQ(CheckGlitchSettings(GlitchSettings{}), "");
    struct Bad {
        GlitchSettings settings;
        const char* message;
    };
    auto with = [](auto change) {
        GlitchSettings s;
        change(s);
        return s;
    };
    const Bad cases[] = {
        {with([](auto& s) { s.sampleRate = 4000; }),
         "the sample rate (Hz) must lie from 8000 to 384000"},
        {with([](auto& s) { s.channels = 0; }), "the channel count must lie from 1 to 8"},
        {with([](auto& s) { s.channels = 9; }), "the channel count must lie from 1 to 8"},
        {with([](auto& s) { s.toneHz = 7000; }),
         "the tone frequency (Hz) must lie from 20 to 6000"},
        {with([](auto& s) { s.toneHz = NAN; }), "the tone frequency (Hz) must lie from 20 to 6000"},
        {with([](auto& s) { s.thresholdDb = 0; }), "the threshold (dB) must lie from -160 to -10"},
        {with([](auto& s) { s.noiseMarginDb = 3; }), "the noise margin (dB) must lie from 6 to 60"},
        {with([](auto& s) { s.snippetSlots = 0; }), "the snippet slots must lie from 1 to 256"},
    };
    for (const Bad& b : cases) EXPECT_EQ(CheckGlitchSettings(b.settings), b.message);
}

// Snippets handed to the writer become files named for each event; with room
// for one, the older is deleted and counted, and every event is passed on.
TEST(GlitchHunt, SnippetWriterNamesFilesForTheirEvents) {
    QTemporaryDir dir;
    ToneShape shape;
    FaultList faults;
    faults.Add({FaultKind::Drop, 1.3, 2});
    faults.Add({FaultKind::Level, 2.3, -1});
    ToneRecording tone(shape, faults);
    std::vector<std::pair<GlitchEvent, QString>> passed;
    GlitchSnippetWriter writer(dir.path(), 1, [&](const GlitchEvent& e, const QString& path) {
        passed.emplace_back(e, path);
    });
    GlitchHunt hunt(GlitchSettings{}, writer);
    FeedBlocks(tone, hunt, 30, nullptr);
    hunt.Finish();
    ASSERT_EQ(passed.size(), 2u);
    EXPECT_EQ(passed[0].second, dir.filePath(QStringLiteral("glitch-0001-drop.wav")));
    EXPECT_EQ(passed[1].second, dir.filePath(QStringLiteral("glitch-0002-level-step.wav")));
    EXPECT_EQ(passed[1].first.kind, GlitchKind::LevelStep);
    EXPECT_EQ(writer.Dropped(), 1);
    EXPECT_TRUE(writer.Failure().isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              QStringList{QStringLiteral("glitch-0002-level-step.wav")});
    // About 100 ms of float stereo at 48 kHz.
    EXPECT_GT(QFileInfo(passed[1].second).size(), 4800 * 2 * 4);
}

// One channel falls silent for good: its gap stays open to the end, and the
// faults on the other channel are handed on as they come, not held back.
TEST(GlitchHunt, ChannelSilentForGoodHoldsBackNoOtherEvent) {
    ToneShape shape;
    shape.noiseDbfs = -90.0;
    FaultList faults;
    faults.Add({FaultKind::Gap, 1.0, 48000, 2});
    faults.Add({FaultKind::Gap, 2.0, 48000, 2});
    faults.Add({FaultKind::Click, 1.5, -20, 1});
    ToneRecording tone(shape, faults);
    EventLog log;
    GlitchHunt hunt(GlitchSettings{}, log);
    FeedBlocks(tone, hunt, 25, nullptr);  // to 2.5 s: the gap on channel 1 still open
    ASSERT_EQ(log.events.size(), 1u) << Listed(log.events);
    EXPECT_EQ(log.events[0].kind, GlitchKind::Click);
    EXPECT_EQ(log.events[0].channels, 1u);
    hunt.Finish();
    ASSERT_EQ(log.events.size(), 2u) << Listed(log.events);
    EXPECT_EQ(log.events[1].kind, GlitchKind::Gap);
    EXPECT_EQ(log.events[1].channels, 2u);
    EXPECT_EQ(log.events[1].frame, 48000);
    EXPECT_NEAR(static_cast<double>(log.events[1].frames), 1.5 * 48000, 1.0);
}
