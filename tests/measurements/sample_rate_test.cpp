// The live path at other rates than 44100 Hz, end to end on the virtual
// loopback running at that rate: the tone in the meter and the spectrum, the
// sweep's table, the averaged table, the recorder's file and the
// localization's delay; and a device at another rate than the engine's,
// refused with one line.
#include "measurement_harness.h"
#include "support/test_engine.h"

#include "audio/audio_backend.h"
#include "audio/playback_output.h"
#include "audio/recording_input.h"
#include "core/number_format.h"
#include "core/engine.h"
#include "dsp/snapshot.h"
#include "dsp/spectrum.h"
#include "files/recorder.h"
#include "files/result_tables.h"
#include "measurements/localization.h"
#include "measurements/sine_sweep.h"
#include "measurements/spectrum_average.h"
#include "ui/localization_window.h"
#include "ui/sine_sweep_window.h"
#include "ui/test_menu.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

using namespace tonalyx;
using namespace tonalyx::audio;
using namespace tonalyx::dsp;
using namespace tonalyx::files;
using namespace tonalyx::ui;

namespace {

// What a rate gives, worked out by hand from its bin width (rate / 4096 cut
// to four decimals) and its block (rate / 10 frames).
struct RateCase {
    uint32_t rate;
    int toneBin1000;           // the bin nearest 1000 Hz
    int toneBin5000;           // the bin nearest 5000 Hz
    const char* lastTableBin;  // the averaged table's last frequency (bin maxBin - 1)
    int tableBins;             // its data lines: the bins below 20 kHz
};

const RateCase Rates[] = {{48000, 85, 427, "19992.1", 1707}, {96000, 43, 213, "19992.2", 854}};

std::string RateName(const testing::TestParamInfo<RateCase>& testCase) {
    return std::to_string(testCase.param.rate);
}

// The engine and the virtual devices at the case's rate, the devices listed
// again (their format bits follow the rate).
class LiveRateTest : public VirtualEngineTest, public testing::WithParamInterface<RateCase> {
  protected:
    void SetUp() override {
        VirtualEngineTest::SetUp();
        ChooseLiveRate(TestEngine(), GetParam().rate);
        {
            std::lock_guard lock(TestEngine().lock);
            tonalyx::SetStreamRate(TestEngine(), GetParam().rate);
            BuildBinTable(TestEngine());
        }
        ListInputDevices(TestEngine());
        ListOutputDevices(TestEngine());
    }
    void SetTones(float left, float right) {
        std::lock_guard lock(TestEngine().lock);
        TestEngine().generator.freqLeft = left;
        TestEngine().generator.freqRight = right;
    }
    static int PeakBin(const float* spectrum) {
        int peak = 0;
        for (int k = 1; k <= TestEngine().format.maxBin; ++k)
            if (spectrum[k] > spectrum[peak]) peak = k;
        return peak;
    }
};

TEST_P(LiveRateTest, AToneReadsAtItsFrequencyAndLevelInTheMeterAndTheSpectrum) {
    const RateCase& c = GetParam();
    SetTones(1000.0f, 5000.0f);
    OpenLoop();
    Run(1000);
    Engine& engine = TestEngine();
    EXPECT_EQ(engine.format.blockFrames, static_cast<int>(c.rate / 10));
    // The unity loop brings a full-scale tone back at full scale: 0 dB to
    // the meter's rounding (-0.0002 dB at 32767).
    EXPECT_NEAR(engine.levels.dbLeft[2], 0.0, 0.001);
    EXPECT_NEAR(engine.levels.dbRight[2], 0.0, 0.001);
    EXPECT_NEAR(engine.levels.left[2], 32767.0, 1.0);
    // Each tone peaks in its bin, between bins at no less than 0.64 of it.
    EXPECT_EQ(PeakBin(engine.spectra.left[2]), c.toneBin1000);
    EXPECT_EQ(PeakBin(engine.spectra.right[2]), c.toneBin5000);
    EXPECT_GT(engine.spectra.left[2][c.toneBin1000], 0.63f * 32767);
    EXPECT_EQ(engine.spectra.left[2][engine.format.maxBin + 1], 0.0f);

    // The panels' axis: k times the rate's bin width, the tone bins at the
    // tones' own frequencies with the meter's levels.
    BuildBinTable(TestEngine());
    {
        std::lock_guard lock(TestEngine().lock);
        TakeSnapshotLocked(TestEngine(), 2);
        MarkToneBinsLocked(TestEngine());
    }
    EXPECT_EQ(engine.spectra.binFreq[1][c.toneBin1000], 1000.0f);
    EXPECT_EQ(engine.spectra.binFreq[2][c.toneBin5000], 5000.0f);
    EXPECT_EQ(engine.spectra.shownLeft[2][c.toneBin1000], engine.levels.left[2]);
    EXPECT_EQ(engine.spectra.binFreq[1][1], static_cast<float>(engine.format.binWidth));
    EXPECT_GE(engine.spectra.binFreq[1][engine.format.maxBin], 20000.0f);
    EXPECT_LT(engine.spectra.binFreq[1][engine.format.maxBin - 1], 20000.0f);
}

// A first-order low-pass on the loop, computed by the path at the devices'
// rate: the sweep reads its response at every point, with the frequencies the
// generator played in the table.
TEST_P(LiveRateTest, TheSweepTableCarriesTheTrueFrequenciesAndThePathsResponse) {
    const RateCase& c = GetParam();
    constexpr double Corner = 5000.0;
    LoopbackPath path;
    path.gain[0] = path.gain[1] = 0.5;
    path.filter = LoopbackPath::Filter::LowPass;
    path.cornerHz = Corner;
    VirtualLoopback().SetPath(0, path);
    OpenLoop();
    MenuSineSweep(TestEngine(), *testWindows);
    Run(1000);
    testWindows->Sweep().StartOrStop();
    EXPECT_EQ(Run(141000), 280);
    testWindows->Sweep().hide();
    ASSERT_FALSE(TestEngine().measurements.sweepRunning);

    TestEngine().folders.exportFileName = TempPath(QStringLiteral("sweep.csv"));
    ASSERT_TRUE(WriteSweepCsv(TestEngine()));
    const QStringList lines = ReadLines(TestEngine().folders.exportFileName);
    ASSERT_EQ(lines.size(), 281);
    EXPECT_TRUE(lines[2].startsWith("20,"));
    EXPECT_TRUE(lines[100].startsWith("1000,"));
    EXPECT_TRUE(lines[280].startsWith("20000,"));
    for (int line = 2; line < lines.size(); ++line) {
        const QStringList fields = lines[line].split(',');
        ASSERT_EQ(fields.size(), 5);
        const double hz = fields[0].toDouble();
        const double ratio =
            std::tan(std::numbers::pi * hz / c.rate) / std::tan(std::numbers::pi * Corner / c.rate);
        const double expected = 20.0 * std::log10(0.5) - 10.0 * std::log10(1.0 + ratio * ratio);
        EXPECT_NEAR(fields[2].toDouble(), expected, 0.2) << hz << " Hz";
        EXPECT_NEAR(fields[4].toDouble(), expected, 0.2) << hz << " Hz";
    }
}

TEST_P(LiveRateTest, TheAveragedTableHasTheBinsOfTheRate) {
    const RateCase& c = GetParam();
    SetTones(1000.0f, 2000.0f);
    Run(500);
    tonalyx::measurements::SpectrumAveraging averaging(TestEngine());
    averaging.Start(elapsedMs);
    Run(1000);
    averaging.Stop();
    EXPECT_EQ(TestEngine().spectra.averageCount, 10u);
    const QStringList lines = AverageCsvLines(TestEngine());
    ASSERT_EQ(lines.size(), 2 + c.tableBins);
    EXPECT_TRUE(lines[2].startsWith("0.0,"));
    EXPECT_TRUE(lines.last().startsWith(QLatin1String(c.lastTableBin) + ','))
        << lines.last().toStdString();
    // The row of the 1000 Hz tone's bin, at k times the bin width, holds the
    // loudest generator mean.
    const QStringList tone = lines[2 + c.toneBin1000].split(',');
    EXPECT_EQ(tone[0],
              FixedText(c.toneBin1000 * TestEngine().format.binWidth, 1, QLatin1Char('.')));
    double loudest = -200.0;
    int loudestLine = 0;
    for (int line = 2; line < lines.size(); ++line) {
        const double db = lines[line].split(',')[1].toDouble();
        if (db > loudest) {
            loudest = db;
            loudestLine = line;
        }
    }
    EXPECT_EQ(loudestLine, 2 + c.toneBin1000);
}

// The recorder's file: the rate's header, and the blocks the input handed on
// in whole blocks of the rate.
TEST_P(LiveRateTest, TheRecorderWritesTheRateAndWholeBlocksOfIt) {
    const RateCase& c = GetParam();
    TestEngine().folders.outputFolder = dir.path();
    InstallRecorderPumpSteps(TestEngine());
    OpenLoop();
    Run(500);
    const int64_t before = TestEngine().inputs[2].blocksHanded;
    ASSERT_EQ(RecordButtonClick(TestEngine(), false, false, true), RecordClickOutcome::Started);
    Run(2000);
    ASSERT_EQ(RecordButtonClick(TestEngine(), false, false, true), RecordClickOutcome::Stopped);
    const int64_t blocks = TestEngine().inputs[2].blocksHanded - before;
    EXPECT_GE(blocks, 19);
    EXPECT_LE(blocks, 21);

    QFile file(QDir(dir.path()).filePath(QStringLiteral("record001.wav")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto u32 = [&bytes](int at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
        return v;
    };
    const uint32_t blockBytes = c.rate / 10 * 4;
    EXPECT_EQ(u32(24), c.rate);
    EXPECT_EQ(u32(28), c.rate * 4);
    EXPECT_EQ(u32(40), blocks * blockBytes);
    EXPECT_EQ(bytes.size(), 44 + static_cast<qsizetype>(blocks * blockBytes));
    EXPECT_EQ(u32(4), u32(40) + 36);
    // The last block is the one input 2 handed on last.
    const int frames = static_cast<int>(c.rate / 10);
    const char* last = bytes.constData() + bytes.size() - blockBytes;
    int differ = 0;
    for (int k = 0; k < frames; ++k) {
        int16_t left = 0, right = 0;
        std::memcpy(&left, last + 4 * k, 2);
        std::memcpy(&right, last + 4 * k + 2, 2);
        differ += left != TestEngine().samples.left[2][k];
        differ += right != TestEngine().samples.right[2][k];
    }
    EXPECT_EQ(differ, 0);
}

// The pulses stand 10 and 30 ms into each block at any rate; a microphone
// path moves the right one, and the delay reads in ms of the rate.
struct PulseCase {
    int extraMs;             // the right pulse comes this much later (may be negative)
    const char* shownDelay;  // EditPulseDelay
    const char* position;    // LabEditXi at 340 m/s
};

class LiveRateLocalizationTest : public LiveRateTest {};

TEST_P(LiveRateLocalizationTest, TheDelayReadsInMillisecondsOfTheRate) {
    const uint32_t rate = GetParam().rate;
    const int perMs = static_cast<int>(rate / 1000);
    // The generator's pulses: left 10 ms, right 30 ms into the block.
    OpenLoop();
    MenuLocalization(TestEngine(), *testWindows);
    Run(1000);
    int left = 0, right = 0;
    for (int i = 1; i < TestEngine().format.blockFrames; ++i) {
        if (TestEngine().samples.left[2][i] > TestEngine().samples.left[2][left]) left = i;
        if (TestEngine().samples.right[2][i] > TestEngine().samples.right[2][right]) right = i;
    }
    EXPECT_EQ(right - left, 20 * perMs);
    EXPECT_EQ(testWindows->Localization().EditPulseDelay->text(), "0.00");

    for (const PulseCase& c : {PulseCase{1, "-1.00", "-17"}, PulseCase{-1, "1.00", "17"},
                               PulseCase{10, "-10.00", "-170"}}) {
        LoopbackPath path;
        path.delayFrames[1] = c.extraMs > 0 ? c.extraMs * perMs : 0;
        path.delayFrames[0] = c.extraMs < 0 ? -c.extraMs * perMs : 0;
        VirtualLoopback().SetPath(0, path);
        Run(1000);
        testWindows->Localization().ShowMicrophonePosition();
        const int distance = 20 * perMs + c.extraMs * perMs;
        EXPECT_EQ(TestEngine().measurements.pulseDelay,
                  static_cast<float>(distance * TestEngine().format.msPerSample))
            << c.extraMs;
        EXPECT_EQ(testWindows->Localization().EditPulseDelay->text(), QLatin1String(c.shownDelay))
            << c.extraMs;
        EXPECT_EQ(testWindows->Localization().LabEditXi->text(), QLatin1String(c.position))
            << c.extraMs;
    }
    testWindows->Localization().hide();
}

// The devices at one rate and the engine at another: nothing opens, and each
// open says why in one line.
TEST_P(LiveRateTest, ADeviceAtAnotherRateIsRefusedInOneLine) {
    const uint32_t rate = GetParam().rate;
    {
        std::lock_guard lock(TestEngine().lock);
        tonalyx::SetStreamRate(TestEngine(), 44100);
    }
    OpenInput(TestEngine(), 2, 0);
    OpenOutput(TestEngine(), 0);
    EXPECT_FALSE(TestEngine().devices.inputOpen[2]);
    EXPECT_FALSE(TestEngine().devices.outputOpen);
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_EQ(dialogs.messages[0],
              QStringLiteral("The recording device 'Virtual Loopback Recording 1' does not take "
                             "44100 Hz 16-bit stereo (it runs at %1 Hz).")
                  .arg(rate));
    EXPECT_EQ(dialogs.messages[1],
              QStringLiteral("The playback device 'Virtual Loopback Playback' does not take "
                             "44100 Hz 16-bit stereo (it runs at %1 Hz).")
                  .arg(rate));

    // Back at the devices' rate both open.
    {
        std::lock_guard lock(TestEngine().lock);
        tonalyx::SetStreamRate(TestEngine(), rate);
    }
    OpenLoop();
    EXPECT_EQ(dialogs.messages.size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Rates, LiveRateTest, testing::ValuesIn(Rates), RateName);
INSTANTIATE_TEST_SUITE_P(Rates, LiveRateLocalizationTest, testing::ValuesIn(Rates), RateName);

}  // namespace
