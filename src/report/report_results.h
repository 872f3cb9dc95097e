// The loopback report's results: every figure per channel (a value, an upper
// bound under the noise, or digital silence, with its uncertainty), the
// timing figures, the health findings (events in the path, bit-transparency,
// sample-rate conversion, the channels), the verdict, the run's particulars,
// how each figure was measured, and the spectra the plots draw. Filled by the
// analysis; read by the writers and the window.
#pragma once

#include "core/number_format.h"

#include "report/report_checks.h"
#include "report/test_sequence.h"
#include "report/weighting.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tonalyx::report {

inline constexpr int HarmonicCount = 9;  // harmonics 2 .. 10

// How a figure stands against the noise under it.
enum class FigureBound {
    None,    // a measured value
    Upper,   // the product did not rise above the noise: "< value"
    Silent,  // digital silence: nothing at all was there (value is meaningless)
};

// A figure measured against noise: a dB value (or bound), with its
// uncertainty at 95 % where that exceeds 0.1 dB.
struct Measured {
    double db = 0.0;
    FigureBound bound = FigureBound::None;
    std::optional<double> uncertaintyDb;

    static Measured Value(double db) { return {db, FigureBound::None, {}}; }
    static Measured UpperBound(double db) { return {db, FigureBound::Upper, {}}; }
    static Measured Silence() { return {0.0, FigureBound::Silent, {}}; }
};

struct ChannelFigures {
    // Gain: level of the main tone, dBFS (a full-scale sine is 0 dBFS).
    double levelDbfs = 0.0;
    // Harmonics 2..10 of the main tone, dB relative to the fundamental; empty
    // above the band the sample rate carries.
    std::optional<Measured> harmonic[HarmonicCount];
    Measured thd;   // harmonics 2..10 together, dB
    Measured thdn;  // everything but the tone in 20 Hz - 20 kHz, dB
    // Noise of the recorded silence, 20 Hz - 20 kHz, dBFS: unweighted and
    // with the chosen weighting.
    Measured noise, noiseWeighted;
    // Weighted THD+N of the -60 dBFS tone, and the dynamic range (AES17).
    Measured thdnLowWeighted, dynamicRange;
    // SMPTE RP120 / DIN 45403: sidebands of the high tone, amplitude sum per
    // order (second: f2 +- f1, third: f2 +- 2 f1), and both orders together.
    Measured smpteOrder2, smpteOrder3, smpte;
    // IEC 60268-3 difference-frequency distortion of the 19 + 20 kHz pair.
    Measured dfdOrder2, dfdOrder3;
    // Crosstalk into this channel from the other, at CrosstalkFrequenciesHz;
    // empty when the channels are swapped (no crosstalk can be told then).
    std::optional<Measured> crosstalk[3];
    // Response relative to 1 kHz at each multitone frequency, and its extremes.
    std::vector<CurvePoint> response;
    double responseMinDb = 0.0, responseMaxDb = 0.0;
    // -3 dB points; empty when the response stays within 3 dB to that end.
    std::optional<double> lowCornerHz, highCornerHz;
    // Mean of the recorded silence, full scale 1.0 (signed).
    double dcOffset = 0.0;
};

struct HealthFlag {
    bool raised = false;
    QString text;  // in words, when raised
};

// Something the path did to the sound that the sequence did not hold.
enum class EventKind { Drop, Repeat, Gap, Click };
QString EventKindName(EventKind kind);  // "drop", "repeat", "gap", "click"

struct PathEvent {
    long long frame = 0;  // index in the recording where it shows
    double seconds = 0.0;
    int channel = -1;  // 0 left, 1 right, -1 both
    EventKind kind = EventKind::Click;
    long long frames = 0;  // frames lost, repeated, silent, or spoiled
};

// Whether the recording equals what was played, sample for sample.
struct BitExactness {
    bool checked = false;  // the path looked transparent, so it was compared
    bool equal = false;
    long long comparedSamples = 0;
    long long differingSamples = 0;
    double maxDifferenceLsb = 0.0;  // in LSB of the played format
    QString text;
};

struct ResamplingFinding {
    bool raised = false;
    QString text;
    QStringList evidence;  // each in words
    std::optional<double> bandEdgeHz;
};

// Per measured channel (left, right; or the chosen channels in order).
struct ChannelHealth {
    bool swapped = false;  // chosen channels: a channel came back on another
    std::vector<bool> polarityInverted = std::vector<bool>(2);
    std::vector<bool> dead = std::vector<bool>(2);
    std::vector<bool> lowLevel = std::vector<bool>(2);
    std::vector<bool> dcOffset = std::vector<bool>(2);
    QStringList texts;  // each finding in words
};

enum class Verdict { Pass, Warn, Fail };
QString VerdictName(Verdict verdict);  // "pass", "warn", "fail"

// A device of the run, with the audio system it belongs to.
struct RunDevice {
    QString name;
    QString audioSystem;  // "PulseAudio", "virtual", "file"
};

// The particulars of the run the report states.
struct RunInfo {
    QDateTime date;
    QString host;
    RunDevice playback, recording;
    bool dither = true;
    Weighting weighting = Weighting::A;
};

// How a group of figures was measured.
struct AnalysisNote {
    QString figures;
    QString method;
    QString standard;      // the standard followed, or empty
    long long length = 0;  // FFT length, frames
    double seconds = 0.0;  // analysed span
};

// Spectra for the plots, per channel (0 left, 1 right): dBFS per bin with the
// window's gain corrected so a tone reads its level, thinned to the highest
// bin of each small band of a log frequency axis.
struct PlotSpectrum {
    QString title;
    std::vector<std::vector<CurvePoint>> channel = std::vector<std::vector<CurvePoint>>(2);
};

// Crosstalk between chosen channels: at each of CrosstalkFrequenciesHz, the
// level in channel `to` while only channel `from` plays, relative to `from`.
// No number on the diagonal, nor from a channel whose sound came back on
// another.
struct CrosstalkMatrix {
    int channels = 0;
    std::vector<std::optional<Measured>> db[3];  // [from * channels + to]

    const std::optional<Measured>& At(int k, int from, int to) const {
        return db[k][static_cast<size_t>(from * channels + to)];
    }
    std::optional<Measured>& At(int k, int from, int to) {
        return db[k][static_cast<size_t>(from * channels + to)];
    }
};

struct ReportResults {
    bool ok = false;
    QString failure;        // why the run failed (nothing measured, or figures suspect)
    bool measured = false;  // the figures hold values (even when the run failed)

    SequenceSettings settings;
    SampleFormat format = SampleFormat::S16;  // the played sequence's format
    // How the texts and tables written of these results show numbers.
    NumberFormat numbers;
    QString source;  // the devices or the file analysed
    RunInfo run;

    // Left and right; or the chosen channels in order, named in channelNames.
    std::vector<ChannelFigures> channel = std::vector<ChannelFigures>(2);
    // The report on chosen channels: "ch1", "ch3", ... by the device's own
    // channel numbers; empty for the stereo report.
    QStringList channelNames;
    CrosstalkMatrix crosstalk;  // chosen channels only
    double balanceDb = 0.0;     // left level minus right level
    double latencyFrames = 0.0;
    double latencyMs = 0.0;
    double driftPpm = 0.0;        // from the markers, refined by the tone
    double markerDriftPpm = 0.0;  // from the markers alone

    HealthFlag clipping, dropout;
    std::vector<PathEvent> events;
    ResamplingFinding resampling;
    BitExactness bitExact;
    ChannelHealth channels;
    Verdict verdict = Verdict::Fail;
    QStringList verdictReasons;  // what is wrong, in words, worst first

    // What the audio system said before the run it would convert (rate,
    // sample format, channels) on the way to or from the devices; empty when
    // nothing, or when it cannot tell.
    QString serverConversion;
    // Whether the capture was tied to the first played frame by the audio
    // system's clock, and the time between the two streams' starts that the
    // tie took out of the latency (the audio system's buffers), ms.
    bool clockTied = false;
    double startGapMs = 0.0;
    // xruns the audio system reported during the run, and what it told of
    // the streams' paths (a JACK port's latency range); empty when nothing.
    uint64_t xruns = 0;
    QString pathLatency;

    std::vector<AnalysisNote> notes;
    // Limits, a baseline and repeats the report was checked against.
    ReportChecks checks;
    PlotSpectrum toneSpectrum, noiseSpectrum, smpteSpectrum, ccifSpectrum;

    bool ChosenChannels() const { return !channelNames.isEmpty(); }
    int ChannelCount() const { return static_cast<int>(channel.size()); }
    // "left", "right", or the chosen channel's name.
    QString ChannelName(int c) const;

    bool Healthy() const {
        return !clipping.raised && !dropout.raised && !resampling.raised && events.empty();
    }
};

}  // namespace tonalyx::report
