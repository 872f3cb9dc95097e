// The loopback report's results: every figure per channel, the timing figures,
// the health flags, how each figure was measured, and the spectra the plots
// draw. Filled by the analysis; read by the writers and the window.
#pragma once

#include "report/test_sequence.h"

#include <QString>

#include <optional>
#include <vector>

inline constexpr int HarmonicCount = 9;  // harmonics 2 .. 10

// One point of a plotted curve.
struct CurvePoint {
    double hz;
    double db;
};

struct ChannelFigures {
    // Gain: level of the main tone, dBFS (a full-scale sine is 0 dBFS).
    double levelDbfs = 0.0;
    // Harmonics 2..10 of the main tone, dB relative to the fundamental; empty
    // above half the sample rate and where weaker than the noise under it.
    std::optional<double> harmonicDb[HarmonicCount];
    double thdDb = 0.0, thdPercent = 0.0;
    double thdnDb = 0.0, thdnPercent = 0.0;
    // Noise of the recorded silence, 20 Hz - 20 kHz, dBFS.
    double noiseDbfs = 0.0, noiseADbfs = 0.0;
    // A-weighted THD+N of the -60 dBFS tone, and the dynamic range.
    double thdnLowADb = 0.0, dynamicRangeDb = 0.0;
    double smpteDb = 0.0, smptePercent = 0.0;
    double ccifDb = 0.0, ccifPercent = 0.0;
    // Crosstalk into this channel from the other, at CrosstalkFrequenciesHz.
    double crosstalkDb[3] = {};
    // Response relative to 1 kHz at each multitone frequency, and its extremes.
    std::vector<CurvePoint> response;
    double responseMinDb = 0.0, responseMaxDb = 0.0;
    // -3 dB points; empty when the response stays within 3 dB to that end.
    std::optional<double> lowCornerHz, highCornerHz;
};

struct HealthFlag {
    bool raised = false;
    QString text;  // in words, when raised
};

// How a group of figures was measured.
struct AnalysisNote {
    QString figures;
    QString method;
    long long length = 0;  // FFT length, frames
    double seconds = 0.0;
};

// Spectra for the plots, per channel (0 left, 1 right): dBFS per bin, thinned
// to the highest bin of each small band of a log frequency axis.
struct PlotSpectrum {
    QString title;
    std::vector<CurvePoint> channel[2];
};

struct ReportResults {
    bool ok = false;
    QString failure;  // why no figures could be measured

    SequenceSettings settings;
    SampleFormat format = SampleFormat::S16;
    QString source;  // the devices or the file analysed

    ChannelFigures channel[2];
    double balanceDb = 0.0;  // left level minus right level
    long long latencyFrames = 0;
    double latencyMs = 0.0;
    double driftPpm = 0.0;        // from the tones, refined
    double markerDriftPpm = 0.0;  // from the markers alone

    HealthFlag clipping, dropout, resampling;
    // What the audio system said before the run it would convert (rate,
    // sample format, channels) on the way to or from the devices; empty when
    // nothing, or when it cannot tell.
    QString serverConversion;
    // Whether the capture was tied to the first played frame by the audio
    // system's clock, and the time between the two streams' starts that the
    // tie took out of the latency (the audio system's buffers), ms.
    bool clockTied = false;
    double startGapMs = 0.0;
    std::vector<AnalysisNote> notes;
    PlotSpectrum toneSpectrum, noiseSpectrum, smpteSpectrum, ccifSpectrum;

    bool Healthy() const { return !clipping.raised && !dropout.raised && !resampling.raised; }
};
