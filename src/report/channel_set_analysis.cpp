// The report on chosen channels: each channel's figures from the stereo
// analysis of the channels two at a time (every chosen channel plays the same
// shared segments, so any two of them form the stereo report's sequence), and
// the crosstalk matrix from the segments where one channel plays alone.
#include "report/report_analysis.h"

#include "report/figure_measures.h"
#include "report/sequence_timing.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace tonalyx::report {

namespace {

// The partner each channel is analysed with: the next one, or for the last
// of an odd count the one before (a single channel with itself).
int PartnerOf(int c, int count) {
    if (c + 1 < count) return c + 1;
    return c > 0 ? c - 1 : c;
}

void MergeFlag(const HealthFlag& from, HealthFlag& into) {
    if (!from.raised) return;
    if (into.raised && into.text.contains(from.text)) return;
    into.text = into.raised ? into.text + QLatin1Char(' ') + from.text : from.text;
    into.raised = true;
}

void MergeBitExactness(const BitExactness& from, bool first, BitExactness& into) {
    if (first) {
        into = from;
        return;
    }
    into.checked = into.checked && from.checked;
    if (!into.checked) return;
    const bool wasEqual = into.equal;
    into.equal = into.equal && from.equal;
    into.comparedSamples += from.comparedSamples;
    into.differingSamples += from.differingSamples;
    into.maxDifferenceLsb = std::max(into.maxDifferenceLsb, from.maxDifferenceLsb);
    if (wasEqual && !from.equal) into.text = from.text;
}

// Events of one pair in the channels' own numbering; an event the pairs all
// saw, or one pair saw on both its channels, at the same frame, is one event.
void MergeEvents(const std::vector<PathEvent>& pairEvents, int a, int b, int count,
                 std::map<std::tuple<long long, int, long long>, std::set<int>>& seen,
                 std::vector<PathEvent>& events) {
    for (PathEvent e : pairEvents) {
        const auto key = std::tuple{e.frame, static_cast<int>(e.kind), e.frames};
        std::set<int>& channels = seen[key];
        const bool known = !channels.empty();
        if (e.channel <= 0) channels.insert(a);
        if (e.channel != 0) channels.insert(b);
        const int channel = static_cast<int>(channels.size()) >= count ? -1 : *channels.begin();
        if (known) {
            for (PathEvent& old : events)
                if (std::tuple{old.frame, static_cast<int>(old.kind), old.frames} == key)
                    old.channel = channel;
            continue;
        }
        e.channel = channel;
        events.push_back(e);
    }
}

// The crosstalk matrix, and which channels came back on another one.
void MeasureCrosstalkMatrix(const SequenceLayout& layout, const ChannelSignal& capture,
                            const SequenceTiming& timing, ReportResults& r) {
    const int count = static_cast<int>(capture.channels.size());
    r.crosstalk.channels = count;
    for (auto& db : r.crosstalk.db) db.assign(static_cast<size_t>(count * count), std::nullopt);
    for (size_t index = 0; index < layout.segments.size(); ++index) {
        const SequenceSegment& s = layout.segments[index];
        if (s.kind != SegmentKind::ChannelOnly || s.driven < 0 || s.driven >= count) continue;
        const int from = s.driven;
        const CaptureWindow w = SegmentWindow(layout, timing, static_cast<int>(index));
        const auto& there = capture.channels[static_cast<size_t>(from)];
        double drivenPower = 0.0;
        int loudest = from;
        double loudestPower = 0.0;
        std::vector<CrosstalkMeasurement> into(static_cast<size_t>(count));
        for (int to = 0; to < count; ++to) {
            if (to == from) continue;
            into[to] = MeasureCrosstalk(capture.channels[static_cast<size_t>(to)], there, w);
            double here = 0.0;
            drivenPower = 0.0;
            for (int k = 0; k < 3; ++k) {
                here += into[to].herePower[k];
                drivenPower += into[to].therePower[k];
            }
            if (here > loudestPower) {
                loudestPower = here;
                loudest = to;
            }
        }
        if (count > 1 && loudestPower > drivenPower) {
            // Played on one channel, it came back louder on another: the
            // channels are crossed, and crosstalk cannot be told for it.
            r.channels.swapped = true;
            r.channels.texts << QStringLiteral(
                                    "What is played on %1 comes back on %2: the channels are "
                                    "crossed, so crosstalk from %1 cannot be told.")
                                    .arg(r.channelNames[from], r.channelNames[loudest]);
            continue;
        }
        for (int to = 0; to < count; ++to)
            if (to != from)
                for (int k = 0; k < 3; ++k) r.crosstalk.At(k, from, to) = into[to].db[k];
    }
}

}  // namespace

ReportResults AnalyseChannels(const SequenceLayout& layout, const ChannelSignal& capture,
                              const QStringList& names, const AnalysisSettings& settings) {
    const int count = static_cast<int>(capture.channels.size());
    ReportResults r;
    r.settings = layout.settings;
    r.format = settings.playedFormat;
    r.run.dither = settings.dither;
    r.run.weighting = settings.weighting;
    r.channelNames = names;
    r.channel.assign(static_cast<size_t>(count), ChannelFigures{});
    for (std::vector<bool>* flags : {&r.channels.polarityInverted, &r.channels.dead,
                                     &r.channels.lowLevel, &r.channels.dcOffset})
        flags->assign(static_cast<size_t>(count), false);
    for (PlotSpectrum* plot :
         {&r.toneSpectrum, &r.noiseSpectrum, &r.smpteSpectrum, &r.ccifSpectrum})
        plot->channel.assign(static_cast<size_t>(count), {});
    if (count < 1 || count > MaxReportChannels || names.size() != count ||
        layout.Channels() != count) {
        r.failure = QStringLiteral("The recording holds %1 channels where %2 were measured.")
                        .arg(count)
                        .arg(layout.Channels());
        return r;
    }

    std::vector<bool> done(static_cast<size_t>(count), false);
    std::map<std::tuple<long long, int, long long>, std::set<int>> seen;
    bool first = true;
    for (int a = 0; a < count; a += 2) {
        const int b = PartnerOf(a, count);
        const ReportResults p = AnalyseRecording(layout.Viewed(a, b), capture.Pair(a, b), settings,
                                                 {names[a], names[b]});
        if (!p.measured) {
            r.failure = p.failure;
            return r;
        }
        if (first) {
            r.latencyFrames = p.latencyFrames;
            r.latencyMs = p.latencyMs;
            r.driftPpm = p.driftPpm;
            r.markerDriftPpm = p.markerDriftPpm;
            r.notes = p.notes;
            r.resampling = p.resampling;
            r.toneSpectrum.title = p.toneSpectrum.title;
            r.noiseSpectrum.title = p.noiseSpectrum.title;
            r.smpteSpectrum.title = p.smpteSpectrum.title;
            r.ccifSpectrum.title = p.ccifSpectrum.title;
        } else if (p.resampling.raised && !r.resampling.raised) {
            r.resampling = p.resampling;
        }
        MergeFlag(p.clipping, r.clipping);
        MergeFlag(p.dropout, r.dropout);
        MergeEvents(p.events, a, b, count, seen, r.events);
        MergeBitExactness(p.bitExact, first, r.bitExact);
        first = false;
        const int pair[2] = {a, b};
        for (int side = 0; side < 2; ++side) {
            const int c = pair[side];
            if (done[c]) continue;
            done[c] = true;
            r.channel[c] = p.channel[side];
            r.toneSpectrum.channel[c] = p.toneSpectrum.channel[side];
            r.noiseSpectrum.channel[c] = p.noiseSpectrum.channel[side];
            r.smpteSpectrum.channel[c] = p.smpteSpectrum.channel[side];
            r.ccifSpectrum.channel[c] = p.ccifSpectrum.channel[side];
            r.channels.polarityInverted[c] = p.channels.polarityInverted[side];
            r.channels.dead[c] = p.channels.dead[side];
            r.channels.lowLevel[c] = p.channels.lowLevel[side];
            r.channels.dcOffset[c] = p.channels.dcOffset[side];
        }
        for (const QString& text : p.channels.texts)
            if (!r.channels.texts.contains(text)) r.channels.texts << text;
    }
    std::sort(r.events.begin(), r.events.end(),
              [](const PathEvent& x, const PathEvent& y) { return x.frame < y.frame; });

    // The matrix, on the clock the first two channels give.
    const SequenceLayout firstPair = layout.Viewed(0, PartnerOf(0, count));
    const SequenceTiming timing =
        FindSequenceTiming(firstPair, capture.Pair(0, PartnerOf(0, count)));
    if (timing.ok) MeasureCrosstalkMatrix(layout, capture, timing, r);
    r.measured = true;
    JudgeResults(r);
    return r;
}

}  // namespace tonalyx::report
