// Frames dropped, repeated, silenced or spoiled by a click, anywhere in a tone
// or multitone segment of a recording: found, named by kind and size, placed
// to the frame (+-1), on clean and on noisy drifting paths; what follows is
// lined up again, so the clock and the figures stay those of the path and a
// drop is never read as a rate conversion; and the run fails saying why.
#include "report/path_events.h"
#include "report/report_analysis.h"
#include "synthetic_path.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tonalyx::report;

namespace {

const SequenceLayout& Layout() {
    static const SequenceLayout layout = MakeSequenceLayout({});
    return layout;
}

// A capture frame inside segment `segment`'s analysis window, `into` frames
// from its start, for a path of `delay` frames.
long long InSegment(int segment, long long into, double delay = 300) {
    return static_cast<long long>(delay) + Layout().segments[segment].windowStart + into;
}

constexpr int Tone = 1, LowTone = 2, Multitone = 3, Smpte = 4, Ccif = 5, LeftOnly = 6;

struct EventCase {
    const char* name;
    SyntheticPath path;
    EventKind kind;
    long long frame;   // where it shows in the recording
    long long frames;  // its size
    int channel = -1;
};

void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class PathEvents : public ::testing::TestWithParam<EventCase> {};

}  // namespace

TEST_P(PathEvents, FoundNamedAndPlacedToTheFrame) {
    const EventCase& c = GetParam();
    const ReportResults r =
        AnalyseRecording(Layout(), RenderThroughPath(Layout(), c.path),
                         {SampleFormat::S16, SampleFormat::F32, true, Weighting::A});
    ASSERT_TRUE(r.measured) << r.failure.toStdString();
    ASSERT_EQ(r.events.size(), 1u) << r.dropout.text.toStdString();
    const PathEvent& e = r.events.front();
    EXPECT_EQ(e.kind, c.kind) << r.dropout.text.toStdString();
    EXPECT_EQ(e.frames, c.frames) << r.dropout.text.toStdString();
    EXPECT_LE(std::llabs(e.frame - c.frame), 1) << e.frame << " for " << c.frame;
    EXPECT_EQ(e.channel, c.channel);
    EXPECT_NEAR(e.seconds, static_cast<double>(e.frame) / 44100.0, 1e-9);
    // What follows is lined up again: the clock is the path's, no rate
    // conversion is read into the shift, and the figures stay the path's.
    EXPECT_NEAR(r.driftPpm, c.path.driftPpm, 0.1);
    EXPECT_FALSE(r.resampling.raised) << r.resampling.text.toStdString();
    for (const ChannelFigures& f : r.channel) {
        EXPECT_NEAR(f.levelDbfs, -1.0 + c.path.gainDb, 0.02);
        EXPECT_LT(std::max(-f.responseMinDb, f.responseMaxDb), 0.05);
    }
    // A run whose own health makes its figures suspect fails, and says why.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.verdict, Verdict::Fail);
    EXPECT_TRUE(r.dropout.raised);
    EXPECT_TRUE(r.failure.contains(EventText(e))) << r.failure.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PathEvents,
    ::testing::Values(
        EventCase{"one_frame_dropped_in_the_tone",
                  {.faults = {{TimeFault::Drop, InSegment(Tone, 30001)}}},
                  EventKind::Drop,
                  InSegment(Tone, 30001),
                  1},
        EventCase{"one_frame_repeated_in_the_tone",
                  {.faults = {{TimeFault::Repeat, InSegment(Tone, 51234)}}},
                  EventKind::Repeat,
                  InSegment(Tone, 51234),
                  1},
        EventCase{"one_frame_zeroed_in_the_multitone",
                  {.faults = {{TimeFault::Zero, InSegment(Multitone, 40000)}}},
                  EventKind::Gap,
                  InSegment(Multitone, 40000),
                  1},
        EventCase{"ten_frames_zeroed_in_the_tone",
                  {.faults = {{TimeFault::Zero, InSegment(Tone, 70000), 10}}},
                  EventKind::Gap,
                  InSegment(Tone, 70000),
                  10},
        EventCase{"one_frame_dropped_in_the_multitone_noisy_drifting",
                  {.noiseDbfs = -90,
                   .driftPpm = 80,
                   .faults = {{TimeFault::Drop, InSegment(Multitone, 12345)}}},
                  EventKind::Drop,
                  InSegment(Multitone, 12345),
                  1},
        EventCase{"one_frame_repeated_in_the_multitone_noisy",
                  {.gainDb = -6,
                   .noiseDbfs = -90,
                   .faults = {{TimeFault::Repeat, InSegment(Multitone, 60000)}}},
                  EventKind::Repeat,
                  InSegment(Multitone, 60000),
                  1},
        EventCase{"three_frames_dropped_in_the_smpte_pair",
                  {.noiseDbfs = -100, .faults = {{TimeFault::Drop, InSegment(Smpte, 20000), 3}}},
                  EventKind::Drop,
                  InSegment(Smpte, 20000),
                  3},
        EventCase{"a_block_lost_in_the_multitone",
                  {.noiseDbfs = -90, .dropAt = InSegment(Multitone, 1000)},
                  EventKind::Drop,
                  InSegment(Multitone, 1000),
                  4410},
        EventCase{
            "silence_put_in_the_twin_tones",
            {.noiseDbfs = -100, .faults = {{TimeFault::InsertSilence, InSegment(Ccif, 30000), 64}}},
            EventKind::Gap,
            InSegment(Ccif, 30000),
            64},
        EventCase{
            "a_click_in_the_tone",
            {.noiseDbfs = -90, .faults = {{TimeFault::Click, InSegment(Tone, 44100), 1, 0.01}}},
            EventKind::Click,
            InSegment(Tone, 44100),
            1},
        EventCase{"a_frame_dropped_while_one_side_plays",
                  {.noiseDbfs = -100, .faults = {{TimeFault::Drop, InSegment(LeftOnly, 9000)}}},
                  EventKind::Drop,
                  InSegment(LeftOnly, 9000),
                  1},
        EventCase{"a_frame_dropped_in_the_quiet_tone",
                  {.noiseDbfs = -110, .faults = {{TimeFault::Drop, InSegment(LowTone, 33333)}}},
                  EventKind::Drop,
                  InSegment(LowTone, 33333),
                  1}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A stretch lost where nothing is looked at (in the silence, whose frames
// all look alike) still shows in the markers around it: one event, placed
// in the stretch where it could have been, and the run fails.
TEST(PathEventsElsewhere, AShiftBetweenMarkersThatNoSegmentShowsIsStillAnEvent) {
    const long long at = InSegment(0, 20000);  // in the silence
    const ReportResults r = AnalyseRecording(
        Layout(),
        RenderThroughPath(Layout(), {.noiseDbfs = -100, .faults = {{TimeFault::Drop, at, 7}}}),
        {SampleFormat::S16, SampleFormat::F32, true, Weighting::A});
    ASSERT_EQ(r.events.size(), 1u) << r.dropout.text.toStdString();
    EXPECT_EQ(r.events[0].kind, EventKind::Drop);
    EXPECT_EQ(r.events[0].frames, 7);
    EXPECT_GT(r.events[0].frame, at);
    EXPECT_LT(r.events[0].frame, InSegment(1, 0));
    EXPECT_EQ(r.verdict, Verdict::Fail);
    EXPECT_NEAR(r.driftPpm, 0.0, 0.05);
}

// An event in one channel only is listed for that channel; undone, the
// recording lines up with the sequence again.
TEST(PathEventsElsewhere, OneChannelsClickIsThatChannelsAndUndoingItRestoresTheRecording) {
    const SyntheticPath clean{.noiseDbfs = -100};
    StereoSignal s = RenderThroughPath(Layout(), clean);
    const StereoSignal original = s;
    const long long at = InSegment(Multitone, 5000);
    s.right[at] += 0.02;
    const SequenceTiming timing = FindSequenceTiming(Layout(), s);
    ASSERT_TRUE(timing.ok);
    const ChannelEvents left = FindChannelEvents(Layout(), timing, s.left, 0, 1.0);
    const ChannelEvents right = FindChannelEvents(Layout(), timing, s.right, 1, 1.0);
    EXPECT_TRUE(left.events.empty());
    ASSERT_EQ(right.events.size(), 1u);
    EXPECT_EQ(right.events[0].kind, EventKind::Click);
    EXPECT_EQ(right.events[0].frame, at);
    const std::vector<PathEvent> merged = MergeChannelEvents(left.events, right.events);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].channel, 1);
    const std::vector<double> undone = UndoEvents(s.right, right.splices);
    ASSERT_EQ(undone.size(), original.right.size());
    // The click's frame is the model's now: within the noise of the original.
    EXPECT_NEAR(undone[at], original.right[at], 1e-4);
}
