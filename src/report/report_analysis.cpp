// The analysis's steps, each a function of what the steps before it found.
#include "report/report_analysis.h"

#include "report/analysis_notes.h"
#include "report/bit_exactness.h"
#include "report/channel_health.h"
#include "report/figure_measures.h"
#include "report/noise_bounds.h"
#include "report/path_events.h"
#include "report/resampling_check.h"
#include "report/sequence_timing.h"

#include <cmath>

namespace tonalyx::report {

CaptureWindow SegmentWindow(const SequenceLayout& layout, const SequenceTiming& timing, int index) {
    const SequenceSegment& s = layout.segments[static_cast<size_t>(index)];
    return {
        std::llround(timing.CaptureFrame(static_cast<double>(s.windowStart), timing.LagAt(index))),
        s.windowFrames, layout.settings.rate, timing.ratio};
}

namespace {

// The analysis window of the segment of `kind` in the capture.
CaptureWindow WindowOf(const SequenceLayout& layout, const SequenceTiming& timing,
                       SegmentKind kind) {
    int index = 0;
    FindSegment(layout, kind, &index);
    return SegmentWindow(layout, timing, index);
}

double ClippingRail(SampleFormat format) {
    return format == SampleFormat::F32   ? 1.0
           : format == SampleFormat::S24 ? 8388607.0 / 8388608.0
                                         : 32767.0 / 32768.0;
}

// ---- Step: clipping ----

HealthFlag FindClipping(const SequenceLayout& layout, const SequenceTiming& timing,
                        const StereoSignal& capture, double rail) {
    HealthFlag flag;
    const long long from = std::max(0LL, std::llround(timing.intercept));
    const long long to =
        std::min(capture.Frames(), from + std::llround(layout.frames * timing.ratio));
    long long clipped = 0;
    for (long long n = from; n < to; ++n)
        for (int c = 0; c < 2; ++c)
            if (capture.Channel(c)[n] >= rail || capture.Channel(c)[n] <= -1.0) ++clipped;
    if (clipped > 0) {
        flag.raised = true;
        flag.text = QStringLiteral(
                        "Clipping: %1 recorded samples sit at full scale; lower the level or the "
                        "gain of the path.")
                        .arg(clipped);
    }
    return flag;
}

// ---- Step: events, and the capture with them undone ----

struct EventSearch {
    std::vector<PathEvent> events;
    StereoSignal repaired;
};

EventSearch FindEvents(const SequenceLayout& layout, const SequenceTiming& timing,
                       const StereoSignal& capture, double rail) {
    EventSearch found;
    ChannelEvents channel[2];
    for (int c = 0; c < 2; ++c)
        channel[c] = FindChannelEvents(layout, timing, capture.Channel(c), c, rail);
    ReconcileWithMarkers(layout, timing, channel);
    found.events = MergeChannelEvents(channel[0].events, channel[1].events);
    found.repaired.rate = capture.rate;
    if (found.events.empty()) return found;
    for (int c = 0; c < 2; ++c)
        found.repaired.Channel(c) = channel[c].splices.empty()
                                        ? capture.Channel(c)
                                        : UndoEvents(capture.Channel(c), channel[c].splices);
    // Both channels as long as the shorter.
    const size_t frames = std::min(found.repaired.left.size(), found.repaired.right.size());
    found.repaired.left.resize(frames);
    found.repaired.right.resize(frames);
    return found;
}

HealthFlag DropoutFlag(const SequenceTiming& timing, const std::vector<PathEvent>& events,
                       const QString (&names)[2]) {
    HealthFlag flag;
    QStringList parts;
    for (const PathEvent& e : events) parts << EventText(e, names[0], names[1]);
    if (timing.markerMissing) parts << QStringLiteral("a marker is missing from the recording");
    if (parts.isEmpty()) return flag;
    flag.raised = true;
    flag.text = QStringLiteral("Dropout: ") + parts.join(QStringLiteral("; ")) +
                QStringLiteral(". The figures of the segments concerned are suspect.");
    return flag;
}

// ---- Step: figures per channel ----

struct ChannelSpectra {
    PowerSpectrum tone, pair;
};

void MeasureChannel(const SequenceLayout& layout, const SequenceTiming& timing,
                    const StereoSignal& capture, int c, Weighting weighting, ReportResults& r,
                    ChannelSpectra& spectra) {
    ChannelFigures& f = r.channel[c];
    const std::vector<double>& x = capture.Channel(c);
    const ToneMeasurement tone = MeasureTone(x, WindowOf(layout, timing, SegmentKind::Tone));
    f.levelDbfs = tone.levelDbfs;
    for (int h = 0; h < HarmonicCount; ++h) f.harmonic[h] = tone.harmonic[h];
    f.thd = tone.thd;
    f.thdn = tone.thdn;
    r.toneSpectrum.channel[c] = PlotPoints(tone.spectrum);
    spectra.tone = tone.spectrum;

    const NoiseMeasurement noise =
        MeasureNoise(x, WindowOf(layout, timing, SegmentKind::Silence),
                     NoiseSpectrumFrames(layout.settings.rate), weighting);
    f.noise = noise.noise;
    f.noiseWeighted = noise.weighted;
    f.dcOffset = noise.dcOffset;
    r.noiseSpectrum.channel[c] = PlotPoints(noise.spectrum);

    const LowToneMeasurement low =
        MeasureLowTone(x, WindowOf(layout, timing, SegmentKind::LowTone), weighting);
    f.thdnLowWeighted = low.thdnWeighted;
    f.dynamicRange = low.dynamicRange;

    const ResponseMeasurement response =
        MeasureResponse(x, WindowOf(layout, timing, SegmentKind::Multitone), layout.multitoneHz);
    f.response = response.points;
    f.responseMinDb = response.minDb;
    f.responseMaxDb = response.maxDb;
    f.lowCornerHz = response.lowCornerHz;
    f.highCornerHz = response.highCornerHz;

    const IntermodulationMeasurement smpte =
        MeasureSmpte(x, WindowOf(layout, timing, SegmentKind::Smpte));
    f.smpteOrder2 = smpte.order2;
    f.smpteOrder3 = smpte.order3;
    f.smpte = smpte.total;
    r.smpteSpectrum.channel[c] = PlotPoints(smpte.spectrum);

    const IntermodulationMeasurement dfd =
        MeasureDifferenceFrequency(x, WindowOf(layout, timing, SegmentKind::Ccif));
    f.dfdOrder2 = dfd.order2;
    f.dfdOrder3 = dfd.order3;
    r.ccifSpectrum.channel[c] = PlotPoints(dfd.spectrum);
    spectra.pair = dfd.spectrum;
}

// Crosstalk into each channel, and the one-sided powers the channel check
// reads for a swap.
void MeasureCrosstalkBothWays(const SequenceLayout& layout, const SequenceTiming& timing,
                              const StereoSignal& capture, ReportResults& r,
                              ChannelReadings& readings) {
    const CaptureWindow leftOnly = WindowOf(layout, timing, SegmentKind::LeftOnly);
    const CaptureWindow rightOnly = WindowOf(layout, timing, SegmentKind::RightOnly);
    // Into the right while the left plays, and into the left while the right plays.
    const CrosstalkMeasurement intoRight = MeasureCrosstalk(capture.right, capture.left, leftOnly);
    const CrosstalkMeasurement intoLeft = MeasureCrosstalk(capture.left, capture.right, rightOnly);
    for (int k = 0; k < 3; ++k) {
        r.channel[1].crosstalk[k] = intoRight.db[k];
        r.channel[0].crosstalk[k] = intoLeft.db[k];
        readings.leftOnlyPower[1] += intoRight.herePower[k];
        readings.leftOnlyPower[0] += intoRight.therePower[k];
        readings.rightOnlyPower[0] += intoLeft.herePower[k];
        readings.rightOnlyPower[1] += intoLeft.therePower[k];
    }
}

// ---- Step: timing figures ----

void StateTiming(const SequenceLayout& layout, const SequenceTiming& timing, ReportResults& r) {
    // Latency: where the first marker came back, less its place in the
    // sequence on the capture's clock.
    const FoundMarker& first = timing.markers.front();
    r.latencyFrames = first.frame - static_cast<double>(first.lag) -
                      timing.ratio * static_cast<double>(layout.markerStarts[first.index]);
    r.latencyMs = 1000.0 * r.latencyFrames / layout.settings.rate;
    r.driftPpm = (timing.ratio - 1.0) * 1e6;
    r.markerDriftPpm = r.driftPpm;
}

// ---- Step: the played sequence's own tone, for the transparency and rate checks ----

PowerSpectrum PlayedToneSpectrum(const SequenceLayout& layout, const StereoSignal& played) {
    const SequenceSegment& tone = FindSegment(layout, SegmentKind::Tone);
    return MakePowerSpectrum(played.left, tone.windowStart, tone.windowFrames,
                             layout.settings.rate);
}

TransparencyReadings TransparencyOf(const ReportResults& r, const SequenceTiming& timing,
                                    double playedLevelDbfs) {
    TransparencyReadings t;
    for (int c = 0; c < 2; ++c) t.levelDbfs[c] = r.channel[c].levelDbfs;
    t.playedLevelDbfs = playedLevelDbfs;
    t.driftPpm = r.driftPpm;
    t.latencyFrames = r.latencyFrames;
    t.events = !r.events.empty() || timing.markerMissing;
    t.swapped = r.channels.swapped;
    t.inverted = r.channels.polarityInverted[0] || r.channels.polarityInverted[1];
    return t;
}

// Bit-transparency and sample-rate conversion. The played sequence is made
// again only where the path looks transparent: for the comparison, and for
// what the path changed at the top of the band.
void JudgeTransparencyAndRate(const SequenceLayout& layout, const AnalysisSettings& settings,
                              const SequenceTiming& timing, const StereoSignal& capture,
                              const ChannelSpectra (&spectra)[2], ReportResults& r) {
    // The level a transparent path gives back is the played tone's: the set
    // level, give or take the dither's share.
    const double setLevel = layout.settings.levelDbfs;
    const TransparencyReadings sight = TransparencyOf(r, timing, setLevel);
    StereoSignal played;
    PowerSpectrum playedTone;
    if (TransparentAtSight(sight)) {
        played = PlayedSequence(layout, settings.playedFormat, settings.dither);
        playedTone = PlayedToneSpectrum(layout, played);
    }
    const double playedLevel = playedTone.power.empty()
                                   ? setLevel
                                   : 10.0 * std::log10(2.0 * playedTone.TonePower(ReportToneHz));
    r.bitExact = CompareWithPlayed(played, capture, settings.playedFormat,
                                   TransparencyOf(r, timing, playedLevel));
    // What a transparent-looking path changed, where it changed anything.
    PowerSpectrum toneDifference[2], pairDifference[2], playedPair;
    if (r.bitExact.checked && !r.bitExact.equal) {
        const long long lag = std::llround(r.latencyFrames);
        const SequenceSegment& tone = FindSegment(layout, SegmentKind::Tone);
        const SequenceSegment& pair = FindSegment(layout, SegmentKind::Ccif);
        const int rate = layout.settings.rate;
        playedPair = MakePowerSpectrum(played.left, pair.windowStart, pair.windowFrames, rate);
        for (int c = 0; c < 2; ++c) {
            toneDifference[c] = DifferenceSpectrum(played.Channel(c), capture.Channel(c), lag,
                                                   tone.windowStart, tone.windowFrames, rate);
            pairDifference[c] = DifferenceSpectrum(played.Channel(c), capture.Channel(c), lag,
                                                   pair.windowStart, pair.windowFrames, rate);
        }
    }

    ResamplingReadings rate;
    rate.rate = layout.settings.rate;
    rate.driftPpm = r.driftPpm;
    for (int c = 0; c < 2; ++c) {
        rate.tone[c] = &spectra[c].tone;
        rate.pair[c] = &spectra[c].pair;
    }
    rate.playedTone = playedTone.power.empty() ? nullptr : &playedTone;
    rate.clipped = r.clipping.raised;
    if (!playedPair.power.empty()) {
        rate.playedPair = &playedPair;
        for (int c = 0; c < 2; ++c) {
            rate.toneDifference[c] = &toneDifference[c];
            rate.pairDifference[c] = &pairDifference[c];
        }
    }
    r.resampling = LookForResampling(rate);
}

}  // namespace

QString EventText(const PathEvent& e, const QString& left, const QString& right) {
    const QString where = QStringLiteral("at %1 s (frame %2), %3")
                              .arg(e.seconds, 0, 'f', 4)
                              .arg(e.frame)
                              .arg(e.channel < 0    ? QStringLiteral("both channels")
                                   : e.channel == 0 ? left + QStringLiteral(" channel")
                                                    : right + QStringLiteral(" channel"));
    const QString frames =
        e.frames == 1 ? QStringLiteral("1 frame") : QStringLiteral("%1 frames").arg(e.frames);
    switch (e.kind) {
        case EventKind::Drop:
            return frames + QStringLiteral(" lost ") + where;
        case EventKind::Repeat:
            return frames + QStringLiteral(" repeated ") + where;
        case EventKind::Gap:
            return frames + QStringLiteral(" of silence ") + where;
        case EventKind::Click:
            return QStringLiteral("a click of ") + frames + QLatin1Char(' ') + where;
    }
    return {};
}

void JudgeResults(ReportResults& r) {
    QStringList failing, warning;
    if (r.clipping.raised) failing << r.clipping.text;
    if (r.dropout.raised) failing << r.dropout.text;
    if (r.resampling.raised) warning << r.resampling.text;
    warning << r.channels.texts;
    if (r.bitExact.checked && !r.bitExact.equal) warning << r.bitExact.text;
    r.verdictReasons = failing + warning;
    r.verdict = !failing.isEmpty()   ? Verdict::Fail
                : !warning.isEmpty() ? Verdict::Warn
                                     : Verdict::Pass;
    r.ok = r.verdict != Verdict::Fail;
    if (!r.ok)
        r.failure = QStringLiteral("The run's own health says its figures are suspect: ") +
                    failing.join(QLatin1Char(' '));
}

ReportResults AnalyseRecording(const SequenceLayout& layout, const StereoSignal& capture,
                               const AnalysisSettings& settings, const QStringList& channelNames) {
    const QString names[2] = {channelNames.value(0, QStringLiteral("left")),
                              channelNames.value(1, QStringLiteral("right"))};
    ReportResults r;
    r.settings = layout.settings;
    r.format = settings.playedFormat;
    r.run.dither = settings.dither;
    r.run.weighting = settings.weighting;
    if (capture.Frames() < layout.frames / 2) {
        r.failure = QStringLiteral("The recording is too short to hold the test sequence.");
        return r;
    }
    // Step 1: the markers and the clock.
    SequenceTiming timing = FindSequenceTiming(layout, capture);
    if (!timing.ok) {
        r.failure = timing.failure;
        return r;
    }
    // Step 2: clipping, and the events in the path, undone for the figures.
    const double rail = ClippingRail(settings.recordedFormat);
    r.clipping = FindClipping(layout, timing, capture, rail);
    const EventSearch search = FindEvents(layout, timing, capture, rail);
    r.events = search.events;
    r.dropout = DropoutFlag(timing, r.events, names);
    const StereoSignal& measured = r.events.empty() ? capture : search.repaired;
    if (!r.events.empty()) {
        const SequenceTiming again = FindSequenceTiming(layout, measured);
        if (again.ok) timing = again;
    }
    StateTiming(layout, timing, r);

    // Step 3: the figures of each segment.
    r.toneSpectrum.title = QStringLiteral("THD+N spectrum, %1 Hz at %2 dBFS")
                               .arg(ReportToneHz)
                               .arg(layout.settings.levelDbfs);
    r.noiseSpectrum.title = QStringLiteral("Noise spectrum (silence)");
    r.smpteSpectrum.title = QStringLiteral("SMPTE IMD spectrum, 60 Hz + 7 kHz, 4:1");
    r.ccifSpectrum.title = QStringLiteral("Twin-tone IMD spectrum, 19 kHz + 20 kHz, 1:1");
    ChannelSpectra spectra[2];
    for (int c = 0; c < 2; ++c)
        MeasureChannel(layout, timing, measured, c, settings.weighting, r, spectra[c]);
    r.balanceDb = r.channel[0].levelDbfs - r.channel[1].levelDbfs;

    // Step 4: the channels.
    ChannelReadings readings;
    // A pair of chosen channels has no left-only and right-only segments:
    // its crosstalk is the matrix's, measured apart.
    if (layout.HasSegment(SegmentKind::LeftOnly))
        MeasureCrosstalkBothWays(layout, timing, measured, r, readings);
    for (int c = 0; c < 2; ++c) {
        readings.levelDbfs[c] = r.channel[c].levelDbfs;
        readings.toneHeard[c] = MeasureProduct(spectra[c].tone, ReportToneHz / timing.ratio).rises;
        readings.dcOffset[c] = r.channel[c].dcOffset;
        double gain = 0.0;
        for (const FoundMarker& m : timing.markers) gain += m.gain[c];
        readings.markerGain[c] = gain;
    }
    r.channels = AssessChannels(readings, layout.settings.levelDbfs, names);
    if (r.channels.swapped)
        for (ChannelFigures& f : r.channel)
            for (auto& x : f.crosstalk) x.reset();

    // Step 5: transparency and the rate.
    JudgeTransparencyAndRate(layout, settings, timing, capture, spectra, r);

    r.notes = AnalysisNotes(layout, settings);
    r.measured = true;
    JudgeResults(r);
    return r;
}

}  // namespace tonalyx::report
