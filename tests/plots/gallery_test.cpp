// Writes a PNG of every plot, in both colour schemes, into the build tree
// (plots-png/) for a reviewer to look at, and checks that each file reads
// back as the bitmap drawn. The spectra come from a plain DFT of the samples.
#include "plots/average_plot.h"
#include "plots/linear_spectrum_plot.h"
#include "plots/log_spectrum_plot.h"
#include "plots/png_export.h"
#include "plots/sweep_plot.h"
#include "plots/waveform_plot.h"

#include "plot_test_support.h"

#include <QDir>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr int Frames = 4410;
constexpr int DftSize = 4096;
constexpr int LastBin = 1858;

// Hann-windowed DFT magnitude scaled so that a full-scale sine on a bin reads 32767.
void ReferenceSpectrum(const int16_t* samples, float* magnitude) {
    std::vector<double> windowed(DftSize);
    for (int n = 0; n < DftSize; ++n)
        windowed[n] = samples[n] * 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * n / DftSize));
    for (int k = 0; k <= LastBin; ++k) {
        const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi * k / DftSize);
        std::complex<double> w = 1.0, sum = 0.0;
        for (int n = 0; n < DftSize; ++n) {
            sum += windowed[n] * w;
            w *= step;
        }
        magnitude[k] = static_cast<float>(std::abs(sum) * 4.0 / DftSize);
    }
}

void AnalyseShown(int panel) {
    ReferenceSpectrum(ShownSamplesLeft[panel], ShownSpectrumLeft[panel]);
    ReferenceSpectrum(ShownSamplesRight[panel], ShownSpectrumRight[panel]);
}

void SineBlock(int panel, double left, double right, double amplitude) {
    for (int n = 0; n < Frames; ++n) {
        const double t = static_cast<double>(n) / 44100.0;
        ShownSamplesLeft[panel][n] = static_cast<int16_t>(
            std::nearbyint(amplitude * std::sin(2 * std::numbers::pi * left * t)));
        ShownSamplesRight[panel][n] = static_cast<int16_t>(
            std::nearbyint(amplitude * std::sin(2 * std::numbers::pi * right * t)));
    }
}

void NoiseBlock(int panel, unsigned seed, int amplitude) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-amplitude, amplitude);
    for (int n = 0; n < Frames; ++n) {
        ShownSamplesLeft[panel][n] = static_cast<int16_t>(value(random));
        ShownSamplesRight[panel][n] = static_cast<int16_t>(value(random) / 2);
    }
}

void PulseBlock(int panel) {
    for (int n = 0; n < Frames; ++n) {
        ShownSamplesLeft[panel][n] = (n % 441) < 3 ? 30000 : 0;
        ShownSamplesRight[panel][n] = ((n + 220) % 441) < 10 ? -30000 : 0;
    }
}

// The tone marking of a generator sine: the nearest bins carry the exact
// frequencies and the tone levels.
void MarkTones(int panel, double amplitude) {
    BinFreqLeft[93] = 1000.0f;
    BinFreqRight[186] = 2000.0f;
    ShownSpectrumLeft[panel][93] = static_cast<float>(amplitude);
    ShownSpectrumRight[panel][186] = static_cast<float>(amplitude);
}

QString PngFolder() {
    const QString folder = QStringLiteral(TONALYX_BINARY_DIR "/plots-png");
    QDir().mkpath(folder);
    return folder;
}

void SaveAndCheck(const QImage& bitmap, const QString& name) {
    const QString path = PngFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    ASSERT_TRUE(SavePlotPng(bitmap, path)) << path.toStdString();
    const QImage back(path);
    ASSERT_FALSE(back.isNull()) << path.toStdString();
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), bitmap) << path.toStdString();
}

QString SchemeName(int scheme) {
    return scheme == 1 ? QStringLiteral("dark") : QStringLiteral("light");
}

}  // namespace

class Gallery : public testing::TestWithParam<int> {};

TEST_P(Gallery, GeneratorSineAndMicrophoneNoise) {
    const int scheme = GetParam();
    PreparePlotState(scheme);
    FreqLeft = 1000;
    FreqRight = 2000;
    SourceName[2] = QStringLiteral("Microphone (USB Audio)");
    SineBlock(1, 1000, 2000, 16384);
    AnalyseShown(1);
    MarkTones(1, 16384);
    NoiseBlock(2, 7, 8000);
    AnalyseShown(2);

    for (int panel = 1; panel <= 2; ++panel) {
        DrawWaveform(panel);
        SaveAndCheck(WaveBitmap[panel],
                     QStringLiteral("waveform-panel%1-%2").arg(panel).arg(SchemeName(scheme)));
        DrawLogSpectrum(panel);
        SaveAndCheck(SpecBitmap[panel],
                     QStringLiteral("log-spectrum-panel%1-%2").arg(panel).arg(SchemeName(scheme)));
        SpecFreqSpan[panel] = 5;
        SpecAmpScale[panel] = 50;
        DrawLinearSpectrum(panel);
        SaveAndCheck(SpecBitmap[panel], QStringLiteral("linear-spectrum-5k-50pc-panel%1-%2")
                                            .arg(panel)
                                            .arg(SchemeName(scheme)));
    }
    // Zoomed and split waveform with the recording mark.
    WaveTimeScale[1] = 0.5f;
    WaveAmpScale[1] = 50;
    SplitChannels[1] = true;
    Recording = RecBlink = RecFromGenerator = true;
    DrawWaveform(1);
    SaveAndCheck(WaveBitmap[1],
                 QStringLiteral("waveform-split-0.5ms-recording-%1").arg(SchemeName(scheme)));
}

TEST_P(Gallery, NoiseAndPulses) {
    const int scheme = GetParam();
    PreparePlotState(scheme);
    WaveSine = false;
    WaveNoise = true;
    NoiseBlock(1, 3, 32767);
    AnalyseShown(1);
    DrawWaveform(1);
    SaveAndCheck(WaveBitmap[1], QStringLiteral("waveform-noise-%1").arg(SchemeName(scheme)));
    DrawLogSpectrum(1);
    SaveAndCheck(SpecBitmap[1], QStringLiteral("log-spectrum-noise-%1").arg(SchemeName(scheme)));

    WaveNoise = false;
    WavePulse = true;
    PulseBlock(1);
    AnalyseShown(1);
    WaveTimeScale[1] = 2.0f;
    DrawWaveform(1);
    SaveAndCheck(WaveBitmap[1], QStringLiteral("waveform-pulses-2ms-%1").arg(SchemeName(scheme)));
    DrawLogSpectrum(1);
    SaveAndCheck(SpecBitmap[1], QStringLiteral("log-spectrum-pulses-%1").arg(SchemeName(scheme)));
    SpecAmpScale[1] = 1;
    SpecFreqSpan[1] = 1;
    DrawLinearSpectrum(1);
    SaveAndCheck(SpecBitmap[1],
                 QStringLiteral("linear-spectrum-1k-1pc-pulses-%1").arg(SchemeName(scheme)));
}

TEST_P(Gallery, AverageAndSweep) {
    const int scheme = GetParam();
    PreparePlotState(scheme);
    SetTestLayout(TestImageWidth, TestImageHeight);
    FreqLeft = 1000;
    FreqRight = 2000;
    InputOpen[2] = true;
    SourceName[2] = QStringLiteral("Microphone (USB Audio)");
    OutputDeviceName = QStringLiteral("Speakers (HD Audio)");

    SineBlock(1, 1000, 2000, 16384);
    ReferenceSpectrum(ShownSamplesLeft[1], SpectrumAverage[1][1]);
    ReferenceSpectrum(ShownSamplesRight[1], SpectrumAverage[1][2]);
    NoiseBlock(2, 11, 4000);
    ReferenceSpectrum(ShownSamplesLeft[2], SpectrumAverage[2][1]);
    ReferenceSpectrum(ShownSamplesRight[2], SpectrumAverage[2][2]);
    QImage average = CreateTestBitmap();
    DrawSpecAverLn(average);
    SaveAndCheck(average, QStringLiteral("average-%1").arg(SchemeName(scheme)));

    // A sweep of 60 points with a band-pass response and a 3 dB channel difference.
    SweepCount = 60;
    for (int k = 0; k < SweepCount; ++k) {
        const double f = 10.0 * std::pow(2000.0, k / 59.0);
        const double response =
            1.0 / std::sqrt((1 + std::pow(40.0 / f, 4)) * (1 + std::pow(f / 12000.0, 6)));
        SweepFreqLeft[k] = SweepFreqRight[k] = static_cast<float>(f);
        SweepLevelLeft[k] = static_cast<float>(20000.0 * response);
        SweepLevelRight[k] = static_cast<float>(14000.0 * response);
    }
    QImage sweep = CreateTestBitmap();
    DrawSineSweepLn(sweep);
    SaveAndCheck(sweep, QStringLiteral("sweep-%1").arg(SchemeName(scheme)));
}

INSTANTIATE_TEST_SUITE_P(Schemes, Gallery, testing::Values(1, 2));

TEST(PngExport, ReportsFailureForAnUnwritablePathOrANullBitmap) {
    const QImage bitmap = CreatePlotBitmap(10, 10);
    EXPECT_FALSE(SavePlotPng(bitmap, QStringLiteral("/nonexistent-folder/x/plot.png")));
    EXPECT_FALSE(SavePlotPng(QImage(), PngFolder() + QStringLiteral("/null.png")));
}
