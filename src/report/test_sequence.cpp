// Layout and rendering of the loopback report's test sequence.
#include "report/test_sequence.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <map>
#include <mutex>
#include <random>
#include <span>
#include <tuple>

namespace tonalyx::report {

namespace {

constexpr double TwoPi = 2.0 * std::numbers::pi;
constexpr double RampSeconds = 0.005;  // raised-cosine fade at segment edges
constexpr double MultitoneStepOctaves = 1.0 / 24.0;
constexpr double MultitoneMinSpacingBins = 18;  // keeps neighbouring window lobes apart
constexpr double ResponseLowHz = 20.0, ResponseHighHz = 20000.0, ResponseReferenceHz = 1000.0;
constexpr double EndTailSeconds = 0.05;

long long Frames(double seconds, int rate) {
    return static_cast<long long>(std::nearbyint(seconds * rate));
}

double Amplitude(double dbfs) { return std::pow(10.0, dbfs / 20.0); }

// Log-spaced tones through exactly 1 kHz, 20 Hz and 20 kHz, each at least
// MultitoneMinSpacingBins window bins from its neighbours.
std::vector<double> MultitoneFrequencies(double binHz) {
    const double ratio = std::pow(2.0, MultitoneStepOctaves);
    const double minStep = MultitoneMinSpacingBins * binHz;
    std::vector<double> below;
    for (double f = ResponseReferenceHz;;) {
        f = std::min(f / ratio, f - minStep);
        if (f < ResponseLowHz + minStep) break;
        below.push_back(f);
    }
    std::vector<double> freqs{ResponseLowHz};
    freqs.insert(freqs.end(), below.rbegin(), below.rend());
    for (double f = ResponseReferenceHz; f <= ResponseHighHz - minStep; f *= ratio)
        freqs.push_back(f);
    freqs.push_back(ResponseHighHz);
    return freqs;
}

// Adds the sum over k of sin(2 pi hz[k] (t0 + i dt) + phase[k]) to out[i].
// The tones turn as phasors from frame to frame (a sine per tone and frame
// would take most of the time), eight side by side so that their rounds do
// not wait for each other, set afresh every 4096 frames.
void AddSines(const std::vector<double>& hz, const std::vector<double>& phase, double t0, double dt,
              std::span<double> out) {
    constexpr size_t Group = 8;
    constexpr size_t Reset = 4096;
    const size_t count = out.size();
    for (size_t k0 = 0; k0 < hz.size(); k0 += Group) {
        for (size_t b = 0; b < count; b += Reset) {
            double re[Group], im[Group], stepRe[Group], stepIm[Group];
            for (size_t j = 0; j < Group; ++j) {
                re[j] = im[j] = stepIm[j] = 0.0;
                stepRe[j] = 1.0;
                if (k0 + j >= hz.size()) continue;
                const double w = TwoPi * hz[k0 + j];
                const std::complex<double> z =
                    std::polar(1.0, w * (t0 + static_cast<double>(b) * dt) + phase[k0 + j]);
                const std::complex<double> step = std::polar(1.0, w * dt);
                re[j] = z.real();
                im[j] = z.imag();
                stepRe[j] = step.real();
                stepIm[j] = step.imag();
            }
            const size_t end = std::min(count, b + Reset);
            for (size_t i = b; i < end; ++i) {
                double sum = 0.0;
                for (size_t j = 0; j < Group; ++j) {
                    sum += im[j];
                    const double r = re[j] * stepRe[j] - im[j] * stepIm[j];
                    im[j] = re[j] * stepIm[j] + im[j] * stepRe[j];
                    re[j] = r;
                }
                out[i] += sum;
            }
        }
    }
}

SequenceLayout NewSequenceLayout(const SequenceSettings& settings);

// Peak of the multitone over `frames` frames.
double MultitonePeak(const std::vector<double>& hz, const std::vector<double>& phase, int rate,
                     long long frames) {
    std::vector<double> sum(static_cast<size_t>(frames), 0.0);
    AddSines(hz, phase, 0.0, 1.0 / rate, sum);
    double peak = 0.0;
    for (double v : sum) peak = std::max(peak, std::abs(v));
    return peak;
}

double Fade(double p, const SequenceSegment& s, double rampFrames) {
    const double fromStart = p - s.start, toEnd = s.start + s.frames - p;
    const double edge = std::min(fromStart, toEnd);
    if (edge >= rampFrames) return 1.0;
    if (edge <= 0.0) return 0.0;
    return 0.5 - 0.5 * std::cos(std::numbers::pi * edge / rampFrames);
}

}  // namespace

SequenceLayout MakeSequenceLayout(const SequenceSettings& settings) {
    // The multitone's peak takes a moment to find; a layout once made is kept.
    static std::mutex mutex;
    static std::map<std::tuple<int, double, int>, SequenceLayout> made;
    const std::tuple key{settings.rate, settings.levelDbfs, settings.channels};
    {
        std::lock_guard lock(mutex);
        const auto known = made.find(key);
        if (known != made.end()) return known->second;
    }
    SequenceLayout layout = NewSequenceLayout(settings);
    std::lock_guard lock(mutex);
    made.emplace(key, layout);
    return layout;
}

namespace {

SequenceLayout NewSequenceLayout(const SequenceSettings& settings) {
    SequenceLayout layout;
    layout.settings = settings;
    const int rate = settings.rate;
    layout.markerFrames = Frames(MarkerSeconds, rate);
    struct Planned {
        SegmentKind kind;
        QString name;
        double window;
        int driven;
    };
    std::vector<Planned> plan = {
        {SegmentKind::Silence, QStringLiteral("silence"), 2.0, -1},
        {SegmentKind::Tone, QStringLiteral("tone"), 2.0, -1},
        {SegmentKind::LowTone, QStringLiteral("tone -60 dBFS"), 2.0, -1},
        {SegmentKind::Multitone, QStringLiteral("multitone"), 2.0, -1},
        {SegmentKind::Smpte, QStringLiteral("SMPTE IMD"), 1.5, -1},
        {SegmentKind::Ccif, QStringLiteral("CCIF IMD"), 1.5, -1},
    };
    if (settings.channels <= 0) {
        plan.push_back({SegmentKind::LeftOnly, QStringLiteral("left only"), 1.5, 0});
        plan.push_back({SegmentKind::RightOnly, QStringLiteral("right only"), 1.5, 1});
    } else {
        for (int c = 0; c < std::min(settings.channels, MaxReportChannels); ++c)
            plan.push_back(
                {SegmentKind::ChannelOnly, QStringLiteral("channel %1 only").arg(c + 1), 1.5, c});
    }
    long long p = Frames(LeadInSeconds, rate);
    for (const auto& item : plan) {
        layout.markerStarts.push_back(p);
        SequenceSegment s{item.kind, item.name, item.window};
        s.driven = item.driven;
        s.start = p + layout.markerFrames + Frames(MarkerGapSeconds, rate);
        s.windowStart = s.start + Frames(SettleSeconds, rate);
        s.windowFrames = Frames(item.window, rate);
        s.frames = Frames(SettleSeconds, rate) + s.windowFrames + Frames(TailSeconds, rate);
        layout.segments.push_back(s);
        p = s.start + s.frames;
    }
    layout.markerStarts.push_back(p);
    layout.frames = p + layout.markerFrames + Frames(EndTailSeconds, rate);

    const SequenceSegment* multitone = nullptr;
    for (const auto& s : layout.segments)
        if (s.kind == SegmentKind::Multitone) multitone = &s;
    layout.multitoneHz = MultitoneFrequencies(static_cast<double>(rate) / multitone->windowFrames);
    const size_t count = layout.multitoneHz.size();
    for (size_t k = 0; k < count; ++k)  // Newman phases: a low crest factor
        layout.multitonePhase.push_back(std::numbers::pi * static_cast<double>(k * k) / count);
    layout.multitoneAmplitude =
        Amplitude(settings.levelDbfs) /
        MultitonePeak(layout.multitoneHz, layout.multitonePhase, rate, multitone->frames);
    return layout;
}

}  // namespace

bool SequenceLayout::HasSegment(SegmentKind kind) const {
    for (const SequenceSegment& s : segments)
        if (s.kind == kind) return true;
    return false;
}

SequenceLayout SequenceLayout::Viewed(int first, int second) const {
    SequenceLayout viewed = *this;
    viewed.view[0] = first;
    viewed.view[1] = second;
    return viewed;
}

const SequenceSegment& FindSegment(const SequenceLayout& layout, SegmentKind kind, int* index) {
    for (size_t k = 0; k < layout.segments.size(); ++k)
        if (layout.segments[k].kind == kind) {
            if (index) *index = static_cast<int>(k);
            return layout.segments[k];
        }
    return layout.segments.front();
}

long long NoiseSpectrumFrames(int rate) { return 16384LL * rate / 44100; }

double MarkerValue(const SequenceLayout& layout, double frames, double* slope) {
    if (slope) *slope = 0.0;
    const double markerLength = static_cast<double>(layout.markerFrames);
    if (frames < 0.0 || frames >= markerLength) return 0.0;
    const int rate = layout.settings.rate;
    const double t = frames / rate, length = markerLength / rate;
    const double sweep = (MarkerHighHz - MarkerLowHz) / length;  // Hz per second
    const double envelope = 0.5 - 0.5 * std::cos(TwoPi * t / length);
    const double phase = TwoPi * (MarkerLowHz * t + sweep * t * t / 2.0);
    if (slope) {
        const double envelopeSlope = 0.5 * TwoPi / length * std::sin(TwoPi * t / length);
        const double phaseSlope = TwoPi * (MarkerLowHz + sweep * t);
        *slope = MarkerPeak *
                 (envelopeSlope * std::sin(phase) + envelope * phaseSlope * std::cos(phase)) / rate;
    }
    return MarkerPeak * envelope * std::sin(phase);
}

std::vector<double> MarkerWaveform(const SequenceLayout& layout) {
    std::vector<double> marker(static_cast<size_t>(layout.markerFrames));
    for (size_t n = 0; n < marker.size(); ++n)
        marker[n] = MarkerValue(layout, static_cast<double>(n));
    return marker;
}

namespace {

// Every channel of the sequence at nominal frame position p (fractional);
// out holds layout.Channels() values.
void SequenceValue(const SequenceLayout& layout, double p, size_t* segmentHint, double* out) {
    const int channels = layout.Channels();
    std::fill(out, out + channels, 0.0);
    auto all = [out, channels](double v) { std::fill(out, out + channels, v); };
    const int rate = layout.settings.rate;
    const double markerLength = static_cast<double>(layout.markerFrames);
    for (long long m : layout.markerStarts) {
        const double t = p - static_cast<double>(m);
        if (t < 0.0 || t >= markerLength) continue;
        all(MarkerValue(layout, t));
        return;
    }
    const auto& segments = layout.segments;
    size_t i = *segmentHint;
    while (i + 1 < segments.size() && p >= static_cast<double>(segments[i + 1].start)) ++i;
    while (i > 0 && p < static_cast<double>(segments[i].start)) --i;
    *segmentHint = i;
    const SequenceSegment& s = segments[i];
    if (p < static_cast<double>(s.start) || p >= static_cast<double>(s.start + s.frames)) return;
    const double t = (p - static_cast<double>(s.start)) / rate;
    const double a = Amplitude(layout.settings.levelDbfs) * Fade(p, s, RampSeconds * rate);
    auto tone = [t](double hz) { return std::sin(TwoPi * hz * t); };
    switch (s.kind) {
        case SegmentKind::Silence:
            break;
        case SegmentKind::Tone:
            all(a * tone(ReportToneHz));
            break;
        case SegmentKind::LowTone:
            all(Amplitude(DynamicRangeLevelDbfs) * Fade(p, s, RampSeconds * rate) *
                tone(ReportToneHz));
            break;
        case SegmentKind::Multitone:  // added by AddMultitone
            break;
        case SegmentKind::Smpte:
            all(a * (0.8 * tone(SmpteLowHz) + 0.2 * tone(SmpteHighHz)));
            break;
        case SegmentKind::Ccif:
            all(a * 0.5 * (tone(CcifLowHz) + tone(CcifHighHz)));
            break;
        case SegmentKind::LeftOnly:
        case SegmentKind::RightOnly:
        case SegmentKind::ChannelOnly: {
            double sum = 0.0;
            for (double hz : CrosstalkFrequenciesHz) sum += tone(hz);
            if (s.driven >= 0 && s.driven < channels) out[s.driven] = a / 3.0 * sum;
            break;
        }
    }
}

// Adds the multitone to the frames of every channel of `signal` that fall
// in its segment.
void AddMultitone(const SequenceLayout& layout, double timeScale, double offset, long long origin,
                  std::vector<std::vector<double>>& signal) {
    const SequenceSegment* s = nullptr;
    for (const auto& segment : layout.segments)
        if (segment.kind == SegmentKind::Multitone) s = &segment;
    if (!s) return;
    // Capture frames n (signal index n - origin) whose time falls in the segment.
    if (signal.empty()) return;
    const long long size = static_cast<long long>(signal.front().size());
    const long long first =
        std::max(origin, static_cast<long long>(std::ceil(offset + s->start / timeScale)));
    const long long end =
        std::min(origin + size,
                 static_cast<long long>(std::ceil(offset + (s->start + s->frames) / timeScale)));
    if (end <= first) return;
    const int rate = layout.settings.rate;
    const double dt = timeScale / rate;  // seconds of the segment per frame
    const double t0 = ((first - offset) * timeScale - s->start) / rate;
    std::vector<double> sum(static_cast<size_t>(end - first), 0.0);
    AddSines(layout.multitoneHz, layout.multitonePhase, t0, dt, sum);
    for (long long n = first; n < end; ++n) {
        const double p = (n - offset) * timeScale;
        const double v =
            layout.multitoneAmplitude * Fade(p, *s, RampSeconds * rate) * sum[n - first];
        for (std::vector<double>& channel : signal) channel[n - origin] += v;
    }
}

// The sequence's channels `wanted` (indexes into its channels), rendered as
// RenderSequenceSpan renders two of them.
std::vector<std::vector<double>> RenderChannelsSpan(const SequenceLayout& layout,
                                                    const std::vector<int>& wanted,
                                                    double timeScale, double offset,
                                                    long long first, long long frames) {
    std::vector<std::vector<double>> signal(
        wanted.size(), std::vector<double>(static_cast<size_t>(std::max(0LL, frames)), 0.0));
    size_t hint = 0;
    double v[MaxReportChannels];
    const int channels = layout.Channels();
    for (long long i = 0; i < frames; ++i) {
        const double p = (static_cast<double>(first + i) - offset) * timeScale;
        if (p < 0.0) continue;
        if (p >= static_cast<double>(layout.frames)) break;
        SequenceValue(layout, p, &hint, v);
        for (size_t c = 0; c < wanted.size(); ++c)
            signal[c][i] = wanted[c] >= 0 && wanted[c] < channels ? v[wanted[c]] : 0.0;
    }
    AddMultitone(layout, timeScale, offset, first, signal);
    return signal;
}

}  // namespace

StereoSignal RenderSequenceSpan(const SequenceLayout& layout, double timeScale, double offset,
                                long long first, long long frames) {
    auto both = RenderChannelsSpan(layout, {layout.view[0], layout.view[1]}, timeScale, offset,
                                   first, frames);
    StereoSignal signal;
    signal.rate = layout.settings.rate;
    signal.left = std::move(both[0]);
    signal.right = std::move(both[1]);
    return signal;
}

StereoSignal ChannelSignal::Pair(int first, int second) const {
    StereoSignal pair;
    pair.rate = rate;
    pair.left = channels.at(static_cast<size_t>(first));
    pair.right = channels.at(static_cast<size_t>(second));
    return pair;
}

StereoSignal RenderSequence(const SequenceLayout& layout, double timeScale, double offset,
                            long long frames) {
    if (frames < 0) frames = static_cast<long long>(std::ceil(offset + layout.frames / timeScale));
    return RenderSequenceSpan(layout, timeScale, offset, 0, frames);
}

namespace {

constexpr uint64_t DitherSeed = 0x7D17E5EEDULL;

// Rounds `channel` to the format's steps with TPDF dither from `random`.
void QuantizeChannel(std::vector<double>& channel, SampleFormat format, bool dither,
                     std::mt19937_64& random) {
    const double step = FormatStep(format);
    const bool dithered = dither && format != SampleFormat::F32;
    // Uniform -0.5 .. 0.5 from the generator's raw bits: the same numbers
    // with any standard library.
    auto uniform = [](std::mt19937_64& r) {
        return std::ldexp(static_cast<double>(r() >> 11), -53) - 0.5;
    };
    for (double& v : channel) {
        if (v == 0.0) continue;  // silence stays digital silence
        const double noise = dithered ? (uniform(random) + uniform(random)) * step : 0.0;
        v = QuantizeSample(v + noise, format);
    }
}

}  // namespace

ChannelSignal PlayedChannels(const SequenceLayout& layout, SampleFormat format, bool dither) {
    ChannelSignal s;
    s.rate = layout.settings.rate;
    std::vector<int> all;
    for (int c = 0; c < layout.Channels(); ++c) all.push_back(c);
    s.channels = RenderChannelsSpan(layout, all, 1.0, 0.0, 0, layout.frames);
    if (layout.settings.channels <= 0) {
        // The stereo report: one generator through left, then right.
        std::mt19937_64 random(DitherSeed);
        for (std::vector<double>& channel : s.channels)
            QuantizeChannel(channel, format, dither, random);
        return s;
    }
    // Chosen channels: a generator of its own per channel, so that any pair
    // of them renders alone as it was played.
    for (size_t c = 0; c < s.channels.size(); ++c) {
        std::mt19937_64 random(DitherSeed + 1 + c);
        QuantizeChannel(s.channels[c], format, dither, random);
    }
    return s;
}

StereoSignal PlayedSequence(const SequenceLayout& layout, SampleFormat format, bool dither) {
    if (layout.settings.channels <= 0) {
        ChannelSignal all = PlayedChannels(layout, format, dither);
        StereoSignal s;
        s.rate = all.rate;
        s.left = std::move(all.channels[0]);
        s.right = std::move(all.channels[1]);
        return s;
    }
    StereoSignal s = RenderSequence(layout);
    const int picked[2] = {layout.view[0], layout.view[1]};
    for (int c = 0; c < 2; ++c) {
        std::mt19937_64 random(DitherSeed + 1 + static_cast<uint64_t>(picked[c]));
        QuantizeChannel(s.Channel(c), format, dither, random);
    }
    return s;
}

QString SampleFormatName(SampleFormat format) {
    switch (format) {
        case SampleFormat::S16:
            return QStringLiteral("s16");
        case SampleFormat::S24:
            return QStringLiteral("s24");
        case SampleFormat::F32:
            return QStringLiteral("f32");
    }
    return {};
}

bool ParseSampleFormat(const QString& text, SampleFormat* format) {
    for (SampleFormat f : {SampleFormat::S16, SampleFormat::S24, SampleFormat::F32}) {
        if (text == SampleFormatName(f)) {
            *format = f;
            return true;
        }
    }
    return false;
}

double FormatStep(SampleFormat format) {
    switch (format) {
        case SampleFormat::S16:
            return 1.0 / 32768.0;
        case SampleFormat::S24:
            return 1.0 / 8388608.0;
        case SampleFormat::F32:
            return std::ldexp(1.0, -23);
    }
    return 1.0;
}

double QuantizeSample(double value, SampleFormat format) {
    switch (format) {
        case SampleFormat::S16:
            return std::clamp(std::nearbyint(value * 32768.0), -32768.0, 32767.0) / 32768.0;
        case SampleFormat::S24:
            return std::clamp(std::nearbyint(value * 8388608.0), -8388608.0, 8388607.0) / 8388608.0;
        case SampleFormat::F32:
            return static_cast<double>(static_cast<float>(value));
    }
    return value;
}

}  // namespace tonalyx::report
