// Writes a PNG of every plot, in both colour schemes, into the build tree
// (plots-png/) for a reviewer to look at, checks that each file reads back as
// the bitmap drawn, and that each picture shows what it was drawn from: its
// size, where its traces lie, how high they reach. The spectra come from a
// plain DFT of the samples.
#include "plots/average_plot.h"
#include "plots/linear_spectrum_plot.h"
#include "plots/log_spectrum_plot.h"
#include "plots/png_export.h"
#include "plots/sweep_plot.h"
#include "plots/test_layout.h"
#include "plots/waveform_plot.h"
#include "support/test_engine.h"
#include "plots/panel_plots.h"

#include "plot_test_support.h"

#include <QDir>
#include <QRect>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <set>
#include <utility>
#include <vector>

using namespace tonalyx::plots;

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
    ReferenceSpectrum(TestEngine().samples.shownLeft[panel], TestEngine().spectra.shownLeft[panel]);
    ReferenceSpectrum(TestEngine().samples.shownRight[panel],
                      TestEngine().spectra.shownRight[panel]);
}

void SineBlock(int panel, double left, double right, double amplitude) {
    for (int n = 0; n < Frames; ++n) {
        const double t = static_cast<double>(n) / 44100.0;
        TestEngine().samples.shownLeft[panel][n] = static_cast<int16_t>(
            std::nearbyint(amplitude * std::sin(2 * std::numbers::pi * left * t)));
        TestEngine().samples.shownRight[panel][n] = static_cast<int16_t>(
            std::nearbyint(amplitude * std::sin(2 * std::numbers::pi * right * t)));
    }
}

void NoiseBlock(int panel, unsigned seed, int amplitude) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(-amplitude, amplitude);
    for (int n = 0; n < Frames; ++n) {
        TestEngine().samples.shownLeft[panel][n] = static_cast<int16_t>(value(random));
        TestEngine().samples.shownRight[panel][n] = static_cast<int16_t>(value(random) / 2);
    }
}

void PulseBlock(int panel) {
    for (int n = 0; n < Frames; ++n) {
        TestEngine().samples.shownLeft[panel][n] = (n % 441) < 3 ? 30000 : 0;
        TestEngine().samples.shownRight[panel][n] = ((n + 220) % 441) < 10 ? -30000 : 0;
    }
}

// The tone marking of a generator sine: the nearest bins carry the exact
// frequencies and the tone levels.
void MarkTones(int panel, double amplitude) {
    TestEngine().spectra.binFreq[1][93] = 1000.0f;
    TestEngine().spectra.binFreq[2][186] = 2000.0f;
    TestEngine().spectra.shownLeft[panel][93] = static_cast<float>(amplitude);
    TestEngine().spectra.shownRight[panel][186] = static_cast<float>(amplitude);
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

// The pixels of `color` inside `area` (its edges left out, where the frame
// and the axes' ticks lie): their bounding box, empty when there are none.
QRect ColorBox(const QImage& image, uint32_t color, const QRect& area) {
    QRect box;
    for (int y = area.top() + 1; y < area.bottom(); ++y)
        for (int x = area.left() + 1; x < area.right(); ++x)
            if (ColorAt(image, x, y) == color) box |= QRect(x, y, 1, 1);
    return box;
}

QRect PanelArea() {
    return QRect(QPoint(TestEngine().display.plotLeft, TestEngine().display.plotTop),
                 QPoint(TestEngine().display.plotRight, TestEngine().display.plotBottom));
}

// Column of the topmost pixel of `color` in `area` (-1 when there is none).
int PeakColumn(const QImage& image, uint32_t color, const QRect& area) {
    const QRect box = ColorBox(image, color, area);
    if (box.isEmpty()) return -1;
    for (int x = area.left() + 1; x < area.right(); ++x)
        if (ColorAt(image, x, box.top()) == color) return x;
    return -1;
}

// Runs of neighbouring columns holding `color` between rows top and bottom.
std::vector<std::pair<int, int>> ColumnRuns(const QImage& image, uint32_t color, int top,
                                            int bottom) {
    std::vector<std::pair<int, int>> runs;
    for (const int x : ColumnsWithColor(image, color, top, bottom)) {
        if (!runs.empty() && runs.back().second == x - 1)
            runs.back().second = x;
        else
            runs.emplace_back(x, x);
    }
    return runs;
}

// The trace colours that nothing else in a plot uses (the light scheme
// draws panel 1's left channel in the axes' black).
bool OwnColor(uint32_t color) { return color != ColorBlack; }

}  // namespace

class Gallery : public testing::TestWithParam<int> {};

TEST_P(Gallery, GeneratorSineAndMicrophoneNoise) {
    const int scheme = GetParam();
    PreparePlotState(scheme);
    TestEngine().generator.freqLeft = 1000;
    TestEngine().generator.freqRight = 2000;
    TestEngine().devices.sourceName[2] = QStringLiteral("Microphone (USB Audio)");
    SineBlock(1, 1000, 2000, 16384);
    AnalyseShown(1);
    MarkTones(1, 16384);
    NoiseBlock(2, 7, 8000);
    AnalyseShown(2);

    // The waveforms: half scale reaches a quarter of the height above and
    // below the middle row 145 (rows 81 and 209); the noise of panel 2 stays
    // within its peak (+-8000 left, +-4000 right: 31 and 16 rows).
    const struct {
        int top, bottom;
    } reach[3][2] = {{}, {{81, 209}, {81, 209}}, {{114, 176}, {129, 161}}};
    for (int panel = 1; panel <= 2; ++panel) {
        SCOPED_TRACE(panel);
        DrawWaveform(TestEngine(), panel);
        SaveAndCheck(tonalyx::plots::Panels(TestEngine()).waveBitmap[panel],
                     QStringLiteral("waveform-panel%1-%2").arg(panel).arg(SchemeName(scheme)));
        EXPECT_EQ(tonalyx::plots::Panels(TestEngine()).waveBitmap[panel].size(), QSize(471, 300));
        const uint32_t colors[2] = {TestEngine().display.traceColor[panel].Left,
                                    TestEngine().display.traceColor[panel].Right};
        QRect traces;
        for (int channel = 0; channel < 2; ++channel) {
            if (!OwnColor(colors[channel])) continue;
            SCOPED_TRACE(channel == 0 ? "left" : "right");
            const QRect box = ColorBox(tonalyx::plots::Panels(TestEngine()).waveBitmap[panel],
                                       colors[channel], PanelArea());
            EXPECT_NEAR(box.top(), reach[panel][channel].top, 2);
            EXPECT_NEAR(box.bottom(), reach[panel][channel].bottom, 2);
            traces |= box;
        }
        // The block fills the width (the right trace is drawn over the left).
        EXPECT_GE(traces.width(),
                  TestEngine().display.plotRight - TestEngine().display.plotLeft - 3);

        DrawLogSpectrum(TestEngine(), panel);
        SaveAndCheck(tonalyx::plots::Panels(TestEngine()).specBitmap[panel],
                     QStringLiteral("log-spectrum-panel%1-%2").arg(panel).arg(SchemeName(scheme)));
        if (panel == 1) {
            // The 1 kHz tone peaks on the 1 kHz column, the 2 kHz one to its right.
            if (OwnColor(colors[0])) {
                EXPECT_EQ(PeakColumn(tonalyx::plots::Panels(TestEngine()).specBitmap[1], colors[0],
                                     PanelArea()),
                          286);
            }
            EXPECT_GT(PeakColumn(tonalyx::plots::Panels(TestEngine()).specBitmap[1], colors[1],
                                 PanelArea()),
                      286);
        }
        TestEngine().display.specFreqSpan[panel] = 5;
        TestEngine().display.specAmpScale[panel] = 50;
        DrawLinearSpectrum(TestEngine(), panel);
        SaveAndCheck(tonalyx::plots::Panels(TestEngine()).specBitmap[panel],
                     QStringLiteral("linear-spectrum-5k-50pc-panel%1-%2")
                         .arg(panel)
                         .arg(SchemeName(scheme)));
        if (panel == 1 && OwnColor(colors[0])) {
            // On a linear axis 2 kHz lies twice as far from 0 Hz as 1 kHz.
            const int oneKilohertz = PeakColumn(tonalyx::plots::Panels(TestEngine()).specBitmap[1],
                                                colors[0], PanelArea());
            const int twoKilohertz = PeakColumn(tonalyx::plots::Panels(TestEngine()).specBitmap[1],
                                                colors[1], PanelArea());
            EXPECT_NEAR(twoKilohertz - TestEngine().display.plotLeft,
                        2 * (oneKilohertz - TestEngine().display.plotLeft), 2);
        }
    }
    // Zoomed and split waveform with the recording mark.
    TestEngine().display.waveTimeScale[1] = 0.5f;
    TestEngine().display.waveAmpScale[1] = 50;
    TestEngine().display.splitChannels[1] = true;
    TestEngine().recorder.recording = TestEngine().display.recBlink =
        TestEngine().recorder.fromGenerator = true;
    DrawWaveform(TestEngine(), 1);
    SaveAndCheck(tonalyx::plots::Panels(TestEngine()).waveBitmap[1],
                 QStringLiteral("waveform-split-0.5ms-recording-%1").arg(SchemeName(scheme)));
}

TEST_P(Gallery, NoiseAndPulses) {
    const int scheme = GetParam();
    PreparePlotState(scheme);
    TestEngine().generator.waveSine = false;
    TestEngine().generator.waveNoise = true;
    NoiseBlock(1, 3, 32767);
    AnalyseShown(1);
    DrawWaveform(TestEngine(), 1);
    SaveAndCheck(tonalyx::plots::Panels(TestEngine()).waveBitmap[1],
                 QStringLiteral("waveform-noise-%1").arg(SchemeName(scheme)));
    DrawLogSpectrum(TestEngine(), 1);
    SaveAndCheck(tonalyx::plots::Panels(TestEngine()).specBitmap[1],
                 QStringLiteral("log-spectrum-noise-%1").arg(SchemeName(scheme)));

    TestEngine().generator.waveNoise = false;
    TestEngine().generator.wavePulse = true;
    PulseBlock(1);
    AnalyseShown(1);
    TestEngine().display.waveTimeScale[1] = 2.0f;
    DrawWaveform(TestEngine(), 1);
    SaveAndCheck(tonalyx::plots::Panels(TestEngine()).waveBitmap[1],
                 QStringLiteral("waveform-pulses-2ms-%1").arg(SchemeName(scheme)));
    // 20 ms across: the right channel's pulses (at 5 and 15 ms) reach down
    // to near -30000 at a quarter and three quarters of the width.
    const std::vector<std::pair<int, int>> pulses = ColumnRuns(
        tonalyx::plots::Panels(TestEngine()).waveBitmap[1],
        TestEngine().display.traceColor[1].Right, 250, TestEngine().display.plotBottom - 1);
    ASSERT_EQ(pulses.size(), 2u);
    EXPECT_NEAR(pulses[0].first,
                TestEngine().display.plotLeft +
                    (TestEngine().display.plotRight - TestEngine().display.plotLeft) / 4,
                3);
    EXPECT_NEAR(pulses[1].first,
                TestEngine().display.plotLeft +
                    3 * (TestEngine().display.plotRight - TestEngine().display.plotLeft) / 4,
                3);
    DrawLogSpectrum(TestEngine(), 1);
    SaveAndCheck(tonalyx::plots::Panels(TestEngine()).specBitmap[1],
                 QStringLiteral("log-spectrum-pulses-%1").arg(SchemeName(scheme)));
    TestEngine().display.specAmpScale[1] = 1;
    TestEngine().display.specFreqSpan[1] = 1;
    DrawLinearSpectrum(TestEngine(), 1);
    SaveAndCheck(tonalyx::plots::Panels(TestEngine()).specBitmap[1],
                 QStringLiteral("linear-spectrum-1k-1pc-pulses-%1").arg(SchemeName(scheme)));
}

TEST_P(Gallery, AverageAndSweep) {
    const int scheme = GetParam();
    PreparePlotState(scheme);
    SetTestLayout(TestEngine(), TestImageWidth, TestImageHeight);
    TestEngine().generator.freqLeft = 1000;
    TestEngine().generator.freqRight = 2000;
    TestEngine().devices.inputOpen[2] = true;
    TestEngine().devices.sourceName[2] = QStringLiteral("Microphone (USB Audio)");
    TestEngine().devices.outputDeviceName = QStringLiteral("Speakers (HD Audio)");

    SineBlock(1, 1000, 2000, 16384);
    ReferenceSpectrum(TestEngine().samples.shownLeft[1], TestEngine().spectra.average[1][1]);
    ReferenceSpectrum(TestEngine().samples.shownRight[1], TestEngine().spectra.average[1][2]);
    NoiseBlock(2, 11, 4000);
    ReferenceSpectrum(TestEngine().samples.shownLeft[2], TestEngine().spectra.average[2][1]);
    ReferenceSpectrum(TestEngine().samples.shownRight[2], TestEngine().spectra.average[2][2]);
    QImage average = CreateTestBitmap();
    DrawSpecAverLn(TestEngine(), average);
    SaveAndCheck(average, QStringLiteral("average-%1").arg(SchemeName(scheme)));

    // A sweep of 60 points with a band-pass response and a 3 dB channel difference.
    TestEngine().measurements.sweepCount = 60;
    for (int k = 0; k < TestEngine().measurements.sweepCount; ++k) {
        const double f = 10.0 * std::pow(2000.0, k / 59.0);
        const double response =
            1.0 / std::sqrt((1 + std::pow(40.0 / f, 4)) * (1 + std::pow(f / 12000.0, 6)));
        TestEngine().measurements.sweepFreqLeft[k] = TestEngine().measurements.sweepFreqRight[k] =
            static_cast<float>(f);
        TestEngine().measurements.sweepLevelLeft[k] = static_cast<float>(20000.0 * response);
        TestEngine().measurements.sweepLevelRight[k] = static_cast<float>(14000.0 * response);
    }
    QImage sweep = CreateTestBitmap();
    DrawSineSweepLn(TestEngine(), sweep);
    SaveAndCheck(sweep, QStringLiteral("sweep-%1").arg(SchemeName(scheme)));
    EXPECT_EQ(sweep.size(), QSize(TestImageWidth, TestImageHeight));
    // The band-pass: well below its top at 10 Hz (24 dB lower) and at
    // 20 kHz (13 dB lower); the right channel 3.1 dB (10 rows of 0 .. -120 dB
    // on rows 16 .. 403) below the left.
    const QRect testArea(QPoint(TestEngine().display.testLeft, TestEngine().display.testTop),
                         QPoint(TestEngine().display.testRight, TestEngine().display.testBottom));
    const QRect left = ColorBox(sweep, TestEngine().display.traceColor[2].Left, testArea);
    const QRect right = ColorBox(sweep, TestEngine().display.traceColor[2].Right, testArea);
    ASSERT_FALSE(left.isEmpty());
    ASSERT_FALSE(right.isEmpty());
    EXPECT_NEAR(right.top() - left.top(), 10, 1);
    const std::set<int> lowEnd = RowsWithColor(
        sweep, TestEngine().display.testLeft + 1, TestEngine().display.traceColor[2].Left,
        TestEngine().display.testTop, TestEngine().display.testBottom);
    const std::set<int> highEnd = RowsWithColor(
        sweep, TestEngine().display.testRight - 1, TestEngine().display.traceColor[2].Left,
        TestEngine().display.testTop, TestEngine().display.testBottom);
    ASSERT_FALSE(lowEnd.empty());
    ASSERT_FALSE(highEnd.empty());
    EXPECT_GT(*lowEnd.begin(), left.top() + 60);
    EXPECT_GT(*highEnd.begin(), left.top() + 30);
}

INSTANTIATE_TEST_SUITE_P(Schemes, Gallery, testing::Values(1, 2));

TEST(PngExport, ReportsFailureForAnUnwritablePathOrANullBitmap) {
    const QImage bitmap = CreatePlotBitmap(10, 10);
    EXPECT_FALSE(SavePlotPng(bitmap, QStringLiteral("/nonexistent-folder/x/plot.png")));
    EXPECT_FALSE(SavePlotPng(QImage(), PngFolder() + QStringLiteral("/null.png")));
}
