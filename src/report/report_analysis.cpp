// Markers, timing, figures and health flags of a recorded test sequence.
#include "report/report_analysis.h"

#include "report/spectrum_tools.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace {

constexpr double MarkerFoundShare = 0.5;        // of the strongest correlation peak
constexpr double MarkerKeptShare = 0.25;        // a later marker weaker than this is missing
constexpr double MarkerSearchShare = 0.1;       // of the distance to the marker, each side
constexpr long long MarkerSearchFrames = 6615;  // 1.5 blocks at 44100 Hz, each side
// Smaller than any block an audio system moves, larger than the markers wander
// when a conversion stretches them.
constexpr double DropoutResidualFrames = 32.0;
constexpr double ResamplingPpm = 1000.0;        // no crystal is that far off
constexpr double ToneMarkerMismatchPpm = 20.0;  // tones and markers disagree
constexpr double BandLowHz = 20.0, BandHighHz = 20000.0;
constexpr int MultitoneLobeBins = 8;
constexpr long long NoiseSegment = 16384;  // frames per averaged noise spectrum
constexpr int PlotBuckets = 800;
constexpr double PlotLowHz = 10.0;

struct Timing {
    double intercept = 0.0;  // capture frame of nominal frame 0
    double ratio = 1.0;      // capture frames per nominal frame
};

double Parabolic(const std::vector<double>& c, long long n) {
    if (n <= 0 || n + 1 >= static_cast<long long>(c.size())) return static_cast<double>(n);
    const double y0 = std::abs(c[n - 1]), y1 = std::abs(c[n]), y2 = std::abs(c[n + 1]);
    const double den = y0 - 2.0 * y1 + y2;
    return den < 0.0 ? n + 0.5 * (y0 - y2) / den : static_cast<double>(n);
}

long long PeakIn(const std::vector<double>& c, long long from, long long to) {
    from = std::max(0LL, from);
    to = std::min(static_cast<long long>(c.size()) - 1, to);
    long long best = -1;
    for (long long n = from; n <= to; ++n)
        if (best < 0 || std::abs(c[n]) > std::abs(c[best])) best = n;
    return best;
}

Timing Fit(const std::vector<double>& nominal, const std::vector<double>& found) {
    Timing t;
    const size_t n = found.size();
    if (n == 1) {
        t.intercept = found[0] - nominal[0];
        return t;
    }
    double mx = 0, my = 0;
    for (size_t i = 0; i < n; ++i) mx += nominal[i] / n, my += found[i] / n;
    double sxy = 0, sxx = 0;
    for (size_t i = 0; i < n; ++i) {
        sxy += (nominal[i] - mx) * (found[i] - my);
        sxx += (nominal[i] - mx) * (nominal[i] - mx);
    }
    t.ratio = sxy / sxx;
    t.intercept = my - t.ratio * mx;
    return t;
}

// dBFS per bin thinned to the highest bin of each band of a log axis.
std::vector<CurvePoint> Thin(const PowerSpectrum& s) {
    std::vector<CurvePoint> points;
    const double top = s.rate / 2.0;
    const double step = std::log(top / PlotLowHz) / PlotBuckets;
    long long k = std::max(1LL, static_cast<long long>(std::ceil(s.BinOf(PlotLowHz))));
    const long long last = static_cast<long long>(s.power.size()) - 1;
    for (int b = 0; b < PlotBuckets && k <= last; ++b) {
        const double edge = PlotLowHz * std::exp(step * (b + 1));
        double peak = 0.0;
        long long at = k;
        for (; k <= last && (k * s.binHz < edge || k == at); ++k)
            if (s.power[k] > peak) peak = s.power[k];
        points.push_back({at * s.binHz, PowerDb(2.0 * peak)});
    }
    return points;
}

}  // namespace

ReportResults AnalyseRecording(const SequenceLayout& layout, const StereoSignal& capture,
                               SampleFormat format) {
    ReportResults r;
    r.settings = layout.settings;
    r.format = format;
    const int rate = layout.settings.rate;
    const std::vector<double>* ch[2] = {&capture.left, &capture.right};
    const long long size = static_cast<long long>(capture.left.size());
    if (size < layout.frames / 2) {
        r.failure = QStringLiteral("The recording is too short to hold the test sequence.");
        return r;
    }

    // ---- Markers ----
    std::vector<double> sum(static_cast<size_t>(size));
    for (long long n = 0; n < size; ++n) sum[n] = capture.left[n] + capture.right[n];
    const std::vector<double> c = CrossCorrelate(sum, MarkerWaveform(layout));
    const long long strongest = PeakIn(c, 0, size - 1);
    const double top = std::abs(c[strongest]);
    long long first = -1;
    for (long long n = 0; n < size && first < 0; ++n) {
        if (std::abs(c[n]) < MarkerFoundShare * top) continue;
        first = PeakIn(c, n, n + layout.markerFrames);
    }
    if (top <= 0.0 || first < 0) {
        r.failure = QStringLiteral("No marker was found in the recording: nothing came back.");
        return r;
    }
    std::vector<double> nominal{static_cast<double>(layout.markerStarts[0])};
    std::vector<double> found{Parabolic(c, first)};
    bool missing = false;
    for (size_t k = 1; k < layout.markerStarts.size(); ++k) {
        const Timing t = Fit(nominal, found);
        const double m = static_cast<double>(layout.markerStarts[k]);
        const double predicted = t.intercept + t.ratio * m;
        const long long reach = static_cast<long long>(MarkerSearchShare * (m - nominal.back())) +
                                MarkerSearchFrames * rate / 44100;
        const long long at =
            PeakIn(c, std::llround(predicted) - reach, std::llround(predicted) + reach);
        if (at < 0 || std::abs(c[at]) < MarkerKeptShare * top) {
            missing = true;
            continue;
        }
        nominal.push_back(m);
        found.push_back(Parabolic(c, at));
    }
    if (found.size() < 2) {
        r.failure = QStringLiteral(
            "Only one marker was found: the recording does not hold the test sequence.");
        return r;
    }
    const Timing timing = Fit(nominal, found);
    double worst = 0.0;
    for (size_t i = 0; i < found.size(); ++i)
        worst =
            std::max(worst, std::abs(found[i] - (timing.intercept + timing.ratio * nominal[i])));
    if (missing || worst > DropoutResidualFrames) {
        r.dropout.raised = true;
        r.dropout.text = missing ? QStringLiteral(
                                       "Dropout: a marker is missing from the recording, so "
                                       "audio was lost or repeated; every figure is suspect.")
                                 : QStringLiteral(
                                       "Dropout: the markers are up to %1 frames off a steady "
                                       "clock, so a block was lost or repeated in the "
                                       "recording; every figure is suspect.")
                                       .arg(std::llround(worst));
    }
    r.markerDriftPpm = (timing.ratio - 1.0) * 1e6;

    // Each segment is placed from the marker just before it (a dropout
    // elsewhere does not move it), or from the fit when that one is missing.
    auto startOf = [&](const SequenceSegment& s) {
        const size_t k = static_cast<size_t>(&s - layout.segments.data());
        const double m = static_cast<double>(layout.markerStarts[k]);
        for (size_t i = 0; i < nominal.size(); ++i)
            if (nominal[i] == m)
                return std::llround(found[i] +
                                    timing.ratio * (static_cast<double>(s.windowStart) - m));
        return std::llround(timing.intercept + timing.ratio * static_cast<double>(s.windowStart));
    };
    auto segment = [&](SegmentKind kind) -> const SequenceSegment& {
        for (const auto& s : layout.segments)
            if (s.kind == kind) return s;
        return layout.segments.front();
    };

    // ---- Drift from the main tone: its spectral peak, then the phase advance
    // between the window's halves ----
    const SequenceSegment& tone = segment(SegmentKind::Tone);
    double ratio = timing.ratio;
    {
        const long long half = tone.windowFrames / 2, from = startOf(tone);
        const PowerSpectrum s = MakePowerSpectrum(sum, from, tone.windowFrames, rate);
        const long long last = static_cast<long long>(s.power.size()) - 2;
        const long long near = std::llround(s.BinOf(ReportToneHz / ratio));
        const long long reach = std::llround(s.BinOf(ReportToneHz * 0.1));
        long long peak = std::clamp(near - reach, 1LL, last);
        for (long long k = peak; k <= std::min(near + reach, last); ++k)
            if (s.power[k] > s.power[peak]) peak = k;
        if (s.power[peak] > 0.0) {
            const double y0 = std::log(s.power[peak - 1] + 1e-300);
            const double y1 = std::log(s.power[peak]), y2 = std::log(s.power[peak + 1] + 1e-300);
            const double den = y0 - 2.0 * y1 + y2;
            const double bin = den < 0.0 ? peak + 0.5 * (y0 - y2) / den : static_cast<double>(peak);
            ratio = ReportToneHz / (bin * s.binHz);
        }
        for (int pass = 0; pass < 3; ++pass) {
            const double hz = ReportToneHz / ratio;
            std::complex<double> turn = 0.0;
            for (int c2 = 0; c2 < 2; ++c2) {
                const auto z1 = ToneAt(*ch[c2], from, half, hz, rate);
                const auto z2 = ToneAt(*ch[c2], from + half, half, hz, rate);
                turn += z2 * std::conj(z1);
            }
            if (std::abs(turn) == 0.0) break;
            const double trueHz = hz + std::arg(turn) * rate / (2.0 * std::numbers::pi * half);
            ratio = ReportToneHz / trueHz;
        }
    }
    // Latency: where the first marker came back, less its place in the
    // sequence on the capture's clock.
    r.latencyFrames = std::llround(found[0] - ratio * nominal[0]);
    r.latencyMs = 1000.0 * static_cast<double>(r.latencyFrames) / rate;
    r.driftPpm = (ratio - 1.0) * 1e6;
    // With a dropout the markers no longer follow one clock; only the size of
    // the offset speaks for a conversion then.
    if (std::abs(r.driftPpm) > ResamplingPpm ||
        (!r.dropout.raised && std::abs(r.driftPpm - r.markerDriftPpm) > ToneMarkerMismatchPpm)) {
        r.resampling.raised = true;
        r.resampling.text =
            QStringLiteral(
                "Sample-rate conversion: the tones come back %1 ppm off their frequencies "
                "(the markers say %2 ppm), more than a clock drift explains; the path "
                "converts the sample rate, or the devices do not run at %3 Hz.")
                .arg(r.driftPpm, 0, 'f', 1)
                .arg(r.markerDriftPpm, 0, 'f', 1)
                .arg(rate);
    }
    auto at = [ratio](double hz) { return hz / ratio; };

    // ---- Clipping ----
    const double rail = format == SampleFormat::F32   ? 1.0
                        : format == SampleFormat::S24 ? 8388607.0 / 8388608.0
                                                      : 32767.0 / 32768.0;
    const long long seqStart = std::max(0LL, std::llround(timing.intercept));
    const long long seqEnd = std::min(size, seqStart + std::llround(layout.frames * ratio));
    long long clipped = 0;
    for (long long n = seqStart; n < seqEnd; ++n)
        for (int c2 = 0; c2 < 2; ++c2)
            if ((*ch[c2])[n] >= rail || (*ch[c2])[n] <= -1.0) ++clipped;
    if (clipped > 0) {
        r.clipping.raised = true;
        r.clipping.text = QStringLiteral(
                              "Clipping: %1 recorded samples sit at full scale; lower the "
                              "level or the gain of the path.")
                              .arg(clipped);
    }

    // ---- Figures per channel ----
    const SequenceSegment& silence = segment(SegmentKind::Silence);
    const SequenceSegment& low = segment(SegmentKind::LowTone);
    const SequenceSegment& multi = segment(SegmentKind::Multitone);
    const SequenceSegment& smpte = segment(SegmentKind::Smpte);
    const SequenceSegment& ccif = segment(SegmentKind::Ccif);
    const SequenceSegment& onlyLeft = segment(SegmentKind::LeftOnly);
    const SequenceSegment& onlyRight = segment(SegmentKind::RightOnly);
    r.toneSpectrum.title = QStringLiteral("THD+N spectrum, %1 Hz at %2 dBFS")
                               .arg(ReportToneHz)
                               .arg(layout.settings.levelDbfs);
    r.noiseSpectrum.title = QStringLiteral("Noise spectrum");
    r.smpteSpectrum.title = QStringLiteral("SMPTE IMD spectrum, 60 Hz + 7 kHz, 4:1");
    r.ccifSpectrum.title = QStringLiteral("CCIF IMD spectrum, 19 kHz + 20 kHz, 1:1");
    const double nyquist = rate / 2.0 * 0.98;

    for (int c2 = 0; c2 < 2; ++c2) {
        ChannelFigures& f = r.channel[c2];
        const std::vector<double>& x = *ch[c2];

        const PowerSpectrum s = MakePowerSpectrum(x, startOf(tone), tone.windowFrames, rate);
        const double fundamental = s.TonePower(at(ReportToneHz));
        f.levelDbfs = PowerDb(2.0 * fundamental);
        double harmonics = 0.0;
        for (int h = 2; h <= 10; ++h) {
            if (h * ReportToneHz >= nyquist) continue;
            double noise = 0.0;
            const double p = s.TonePower(at(h * ReportToneHz), ToneLobeBins, true, &noise);
            harmonics += p;
            // A harmonic weaker than the noise under it is not stated.
            if (p > 0.0 && p >= noise) f.harmonicDb[h - 2] = PowerDb(p / fundamental);
        }
        f.thdDb = PowerDb(harmonics / fundamental);
        f.thdPercent = 100.0 * std::sqrt(harmonics / fundamental);
        const double rest = s.BandPower(BandLowHz, BandHighHz, false, {at(ReportToneHz)});
        f.thdnDb = PowerDb(rest / fundamental);
        f.thdnPercent = 100.0 * std::sqrt(rest / fundamental);
        r.toneSpectrum.channel[c2] = Thin(s);

        const PowerSpectrum n = MakeAveragedPowerSpectrum(x, startOf(silence), silence.windowFrames,
                                                          NoiseSegment, rate);
        f.noiseDbfs = PowerDb(2.0 * n.BandPower(BandLowHz, BandHighHz, false));
        f.noiseADbfs = PowerDb(2.0 * n.BandPower(BandLowHz, BandHighHz, true));
        r.noiseSpectrum.channel[c2] = Thin(n);

        const PowerSpectrum l = MakePowerSpectrum(x, startOf(low), low.windowFrames, rate);
        const double lowTone = l.TonePower(at(ReportToneHz));
        const double lowRest = l.BandPower(BandLowHz, BandHighHz, true, {at(ReportToneHz)});
        f.thdnLowADb = PowerDb(lowRest / lowTone);
        f.dynamicRangeDb = -PowerDb(2.0 * lowRest);

        const PowerSpectrum m = MakePowerSpectrum(x, startOf(multi), multi.windowFrames, rate);
        double reference = 0.0;
        std::vector<double> powers;
        for (double hz : layout.multitoneHz) {
            powers.push_back(m.TonePower(at(hz), MultitoneLobeBins, false));
            if (hz == 1000.0) reference = powers.back();
        }
        f.response.clear();
        for (size_t k = 0; k < powers.size(); ++k)
            f.response.push_back({layout.multitoneHz[k], PowerDb(powers[k] / reference)});
        f.responseMinDb = f.responseMaxDb = 0.0;
        for (const auto& p : f.response) {
            f.responseMinDb = std::min(f.responseMinDb, p.db);
            f.responseMaxDb = std::max(f.responseMaxDb, p.db);
        }
        // -3 dB points: the first crossing going out from 1 kHz, interpolated
        // on a log frequency axis.
        size_t ref = 0;
        while (ref < f.response.size() && f.response[ref].hz != 1000.0) ++ref;
        auto crossing = [&](size_t a, size_t b) {
            const double t = (-3.0 - f.response[a].db) / (f.response[b].db - f.response[a].db);
            return std::exp(std::log(f.response[a].hz) +
                            t * (std::log(f.response[b].hz) - std::log(f.response[a].hz)));
        };
        for (size_t k = ref; k + 1 < f.response.size() && !f.highCornerHz; ++k)
            if (f.response[k + 1].db < -3.0) f.highCornerHz = crossing(k, k + 1);
        for (size_t k = ref; k > 0 && !f.lowCornerHz; --k)
            if (f.response[k - 1].db < -3.0) f.lowCornerHz = crossing(k, k - 1);

        const PowerSpectrum sm = MakePowerSpectrum(x, startOf(smpte), smpte.windowFrames, rate);
        const double carrier = sm.TonePower(at(SmpteHighHz));
        double sidebands = 0.0;
        for (int k = 1; k <= 3; ++k)
            sidebands += sm.TonePower(at(SmpteHighHz + k * SmpteLowHz)) +
                         sm.TonePower(at(SmpteHighHz - k * SmpteLowHz));
        f.smpteDb = PowerDb(sidebands / carrier);
        f.smptePercent = 100.0 * std::sqrt(sidebands / carrier);
        r.smpteSpectrum.channel[c2] = Thin(sm);

        const PowerSpectrum cc = MakePowerSpectrum(x, startOf(ccif), ccif.windowFrames, rate);
        const double pair = cc.TonePower(at(CcifLowHz)) + cc.TonePower(at(CcifHighHz));
        double products =
            cc.TonePower(at(CcifHighHz - CcifLowHz)) + cc.TonePower(at(2 * CcifLowHz - CcifHighHz));
        if (2 * CcifHighHz - CcifLowHz < nyquist)
            products += cc.TonePower(at(2 * CcifHighHz - CcifLowHz));
        f.ccifDb = PowerDb(products / pair);
        f.ccifPercent = 100.0 * std::sqrt(products / pair);
        r.ccifSpectrum.channel[c2] = Thin(cc);

        // Into this channel while only the other one plays.
        const SequenceSegment& other = c2 == 0 ? onlyRight : onlyLeft;
        const PowerSpectrum here = MakePowerSpectrum(x, startOf(other), other.windowFrames, rate);
        const PowerSpectrum there =
            MakePowerSpectrum(*ch[1 - c2], startOf(other), other.windowFrames, rate);
        for (int k = 0; k < 3; ++k) {
            const double hz = at(CrosstalkFrequenciesHz[k]);
            f.crosstalkDb[k] = PowerDb(here.TonePower(hz) / there.TonePower(hz));
        }
    }
    r.balanceDb = r.channel[0].levelDbfs - r.channel[1].levelDbfs;

    auto note = [&](const char* figures, const QString& method, const SequenceSegment& s) {
        r.notes.push_back({QString::fromLatin1(figures), method, s.windowFrames,
                           static_cast<double>(s.windowFrames) / rate});
    };
    const QString window = QString::fromLatin1(ReportWindowName);
    note(
        "gain, balance, THD, THD+N",
        QStringLiteral("%1 Hz at the set level; %2 window; harmonics 2-10; THD+N over 20 Hz-20 kHz")
            .arg(ReportToneHz)
            .arg(window),
        tone);
    note("noise level",
         QStringLiteral("recorded silence; average of %1-point spectra with %2 window, 75 % "
                        "overlap; 20 Hz-20 kHz, unweighted and A-weighted; dBFS with a full-scale "
                        "sine at 0 dBFS")
             .arg(NoiseSegment)
             .arg(window),
         silence);
    note("dynamic range",
         QStringLiteral("AES17: A-weighted THD+N of %1 Hz at -60 dBFS, referred to full scale; %2 "
                        "window")
             .arg(ReportToneHz)
             .arg(window),
         low);
    note("frequency response",
         QStringLiteral("multitone of %1 log-spaced tones from 20 Hz to 20 kHz (1/24 octave, wider "
                        "below 300 Hz), relative to the 1 kHz tone; %2 window")
             .arg(layout.multitoneHz.size())
             .arg(window),
         multi);
    note("SMPTE IMD",
         QStringLiteral("60 Hz + 7 kHz at 4:1; sidebands 7 kHz +- 1..3 x 60 Hz relative to 7 kHz; "
                        "%1 window")
             .arg(window),
         smpte);
    note("CCIF IMD",
         QStringLiteral("19 kHz + 20 kHz at 1:1; products at 1, 18 and 21 kHz relative to the two "
                        "tones together; %1 window")
             .arg(window),
         ccif);
    note("crosstalk",
         QStringLiteral("100 Hz, 1 kHz and 10 kHz on one channel; level in the silent channel "
                        "relative to the playing one; %1 window")
             .arg(window),
         onlyLeft);
    note("latency, clock drift",
         QStringLiteral("chirp markers before every segment and at the end, located by "
                        "cross-correlation; drift refined from the phase of the %1 Hz tone")
             .arg(ReportToneHz),
         tone);
    r.ok = true;
    return r;
}
