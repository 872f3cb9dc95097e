// The loopback report's test sequence: a chirp marker before every segment and
// at the end, settling gaps, and the segments (silence, tones, multitone, IMD
// pairs, one-sided crosstalk tones). Rendered from analytic formulas, so it can
// be rendered at any rate and time scale. Runs on whichever thread asks.
#pragma once

#include <QString>

#include <vector>

namespace tonalyx::report {

// The tone the THD, level, dynamic range and drift figures use: 997 Hz, so that
// the 16-bit quantisation error of the sequence does not repeat every few
// cycles and fold onto the harmonics as a 1000 Hz tone would.
inline constexpr double ReportToneHz = 997.0;
inline constexpr double DynamicRangeLevelDbfs = -60.0;
inline constexpr double CrosstalkFrequenciesHz[3] = {100.0, 1000.0, 10000.0};
inline constexpr double SmpteLowHz = 60.0, SmpteHighHz = 7000.0;    // 4:1
inline constexpr double CcifLowHz = 19000.0, CcifHighHz = 20000.0;  // 1:1
inline constexpr double MarkerSeconds = 0.05;
inline constexpr double MarkerLowHz = 500.0, MarkerHighHz = 15000.0;
inline constexpr double MarkerPeak = 0.5;  // -6 dBFS
inline constexpr double LeadInSeconds = 0.2;
inline constexpr double MarkerGapSeconds = 0.15;  // after each marker
inline constexpr double SettleSeconds = 0.2;      // segment start to analysis window
inline constexpr double TailSeconds = 0.1;        // analysis window end to segment end

// LeftOnly and RightOnly are the stereo report's crosstalk segments; a report
// on chosen channels has one ChannelOnly segment per channel instead.
enum class SegmentKind {
    Silence,
    Tone,
    LowTone,
    Multitone,
    Smpte,
    Ccif,
    LeftOnly,
    RightOnly,
    ChannelOnly
};

// The most channels a report measures at once.
inline constexpr int MaxReportChannels = 8;

struct SequenceSegment {
    SegmentKind kind;
    QString name;
    double windowSeconds;  // length of the analysis window
    // Frames from the start of the sequence, at the nominal rate.
    long long start = 0;        // first frame of the segment
    long long windowStart = 0;  // first frame of the analysis window
    long long windowFrames = 0;
    long long frames = 0;  // whole segment
    int driven = -1;       // the one channel that plays (LeftOnly 0, RightOnly 1, ChannelOnly k)
};

struct SequenceSettings {
    int rate = 44100;         // frames per second
    double levelDbfs = -1.0;  // peak level of the main tone and the multitone
    // 0: the stereo report (left and right, a left-only and a right-only
    // crosstalk segment). 1..MaxReportChannels: the report on that many
    // chosen channels, every channel playing the shared segments and one
    // crosstalk segment per channel, that channel alone playing.
    int channels = 0;
};

// Sample formats of the sequence, the captures and the WAVE files.
enum class SampleFormat { S16, S24, F32 };

// The layout of the sequence: markers, segments and their windows.
struct SequenceLayout {
    SequenceSettings settings;
    long long markerFrames = 0;
    std::vector<long long>
        markerStarts;  // first frame of each marker; the last one ends the sequence
    std::vector<SequenceSegment> segments;
    long long frames = 0;  // whole sequence
    std::vector<double> multitoneHz;
    std::vector<double> multitonePhase;
    double multitoneAmplitude = 0.0;  // per tone, full scale 1.0
    // Which two of the sequence's channels a stereo rendering holds (left,
    // right): {0, 1} but for the pairs a report on chosen channels analyses.
    int view[2] = {0, 1};

    int Channels() const { return settings.channels > 0 ? settings.channels : 2; }
    bool HasSegment(SegmentKind kind) const;
    // The same layout rendered as channels `first` and `second` of the sequence.
    SequenceLayout Viewed(int first, int second) const;
};

SequenceLayout MakeSequenceLayout(const SequenceSettings& settings);

// The segment of `kind` (its index in *index when asked).
const SequenceSegment& FindSegment(const SequenceLayout& layout, SegmentKind kind,
                                   int* index = nullptr);

// Frames per averaged spectrum of the noise figures at `rate`: 16384 at
// 44.1 kHz, as many milliseconds at the other rates.
long long NoiseSpectrumFrames(int rate);

// The sequence in double precision, full scale 1.0, rendered for a capture
// whose frame n holds the sequence's time (n - offset) * timeScale / rate
// (timeScale 1: the sequence itself; 1 / (1 + ppm 1e-6): as a capture clock
// fast by ppm hears it). Frames before `offset` are silence (a latency, which
// may be a fraction of a frame).
struct StereoSignal {
    int rate = 44100;
    std::vector<double> left, right;

    const std::vector<double>& Channel(int c) const { return c == 0 ? left : right; }
    std::vector<double>& Channel(int c) { return c == 0 ? left : right; }
    long long Frames() const { return static_cast<long long>(left.size()); }
};
StereoSignal RenderSequence(const SequenceLayout& layout, double timeScale = 1.0, double offset = 0,
                            long long frames = -1);
// Capture frames first .. first + frames - 1 of the same rendering.
StereoSignal RenderSequenceSpan(const SequenceLayout& layout, double timeScale, double offset,
                                long long first, long long frames);

// A signal of any number of channels: the report on chosen channels.
struct ChannelSignal {
    int rate = 44100;
    std::vector<std::vector<double>> channels;

    long long Frames() const {
        return channels.empty() ? 0 : static_cast<long long>(channels.front().size());
    }
    // Channels `first` and `second` as a stereo signal (copied).
    StereoSignal Pair(int first, int second) const;
};
// Every channel of the sequence as played in `format` (the stereo report's
// two channels exactly as PlayedSequence gives them).
ChannelSignal PlayedChannels(const SequenceLayout& layout, SampleFormat format, bool dither);

// The marker alone, at the nominal rate (the analysis correlates with it).
std::vector<double> MarkerWaveform(const SequenceLayout& layout);
// The marker and its slope (per frame) at `frames` from its start, which
// may fall between frames; 0 outside it.
double MarkerValue(const SequenceLayout& layout, double frames, double* slope = nullptr);

// The sequence as it is played in `format`: rounded to the format's steps,
// with TPDF dither of one step peak each way added first when `dither` is
// set (the integer formats only; silence stays digital silence). The dither
// comes from a fixed seed, so the played sequence is the same every time and
// a recording of it can be compared sample for sample.
StereoSignal PlayedSequence(const SequenceLayout& layout, SampleFormat format, bool dither);

QString SampleFormatName(SampleFormat format);
bool ParseSampleFormat(const QString& text, SampleFormat* format);
// One full-scale-1.0 value as it leaves in `format`: rounded halves to even and
// clipped for the integer formats, single precision for f32, back in double.
double QuantizeSample(double value, SampleFormat format);
// One step (LSB) of `format`, full scale 1.0 (2^-23 for f32's mantissa at
// full scale).
double FormatStep(SampleFormat format);

}  // namespace tonalyx::report
