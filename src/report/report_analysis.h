// The loopback report's analysis in named steps: find the markers and the
// clock, look for events in the path and undo them, measure each figure on
// its segment, judge the channels, the transparency and the rate, and give
// the verdict. Any thread; allocates freely (it runs once, after the
// recording).
#pragma once

#include "report/report_results.h"
#include "report/test_sequence.h"

namespace tonalyx::report {

struct AnalysisSettings {
    SampleFormat playedFormat = SampleFormat::S16;    // the sequence as played
    SampleFormat recordedFormat = SampleFormat::S16;  // sets the clipping threshold
    bool dither = true;                               // the played sequence was dithered
    Weighting weighting = Weighting::A;
};

// `capture` holds the recording (full scale 1.0) at the sequence's nominal
// rate, frame 0 at the moment the sequence started to play (or anywhere
// before its first marker, for a recording made elsewhere).
// `names`: what the texts call the two channels (empty: left and right).
ReportResults AnalyseRecording(const SequenceLayout& layout, const StereoSignal& capture,
                               const AnalysisSettings& settings, const QStringList& names = {});

// What is wrong, worst first, and the verdict it comes to: clipping and
// events (or a lost marker) fail the run; a rate conversion, a channel
// finding or a transparent path that is not bit-exact is a warning.
void JudgeResults(ReportResults& results);

// "1 frame lost at 2.8000 s (frame 123480), both channels", in words; the
// two channels named `left` and `right`.
QString EventText(const PathEvent& event, const QString& left = QStringLiteral("left"),
                  const QString& right = QStringLiteral("right"));

// The report on chosen channels: every channel's figures, the crosstalk
// matrix, and the health of them all. `capture` holds the chosen channels in
// order, `names` what they are called ("ch1", ...).
ReportResults AnalyseChannels(const SequenceLayout& layout, const ChannelSignal& capture,
                              const QStringList& names, const AnalysisSettings& settings);

}  // namespace tonalyx::report
