// Set-up of the measurement tests and the hand-driven timer harness.
#include "measurement_harness.h"

#include "measurements/sine_sweep.h"

#include "audio/audio_backend.h"
#include "audio/playback_output.h"
#include "audio/pump_steps.h"
#include "audio/recording_input.h"
#include "core/block_pump.h"
#include "core/number_format.h"
#include "core/engine.h"
#include "dsp/pump_steps.h"
#include "ui/test_windows.h"
#include "support/test_engine.h"

#include <QFile>

using namespace tonalyx;
using namespace tonalyx::audio;
using namespace tonalyx::dsp;
using namespace tonalyx::ui;

namespace {
// Run advances in steps of this length, so the other two periods must be multiples of it for their
// modulo tests to hit every beat.
constexpr int PumpPeriodMs = 20;
constexpr int RefreshPeriodMs = 100;
constexpr int StatusPeriodMs = 500;
}  // namespace

void MeasurementTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    tonalyx::ClearEngine(TestEngine());
    tonalyx::SetStartValues(TestEngine());
    SetDecimalSeparator(TestEngine(), QLatin1Char('.'));
    TestEngine().measurements.soundSpeed = 340.0f;
    TestEngine().SetDialogs(&dialogs);
    testWindows = std::make_unique<TestWindows>(TestEngine());
}

void MeasurementTest::TearDown() {
    // The windows were built on the engine, so they go while its dialogs pointer is still set; the
    // pointer is then cleared because the engine outlives this fixture's dialogs.
    testWindows.reset();
    TestEngine().SetDialogs(nullptr);
}

void MeasurementTest::RecreateTestWindows() {
    // Without this reset the new set would be constructed while the old one still existed, both on
    // the same engine.
    testWindows.reset();
    testWindows = std::make_unique<TestWindows>(TestEngine());
}

void VirtualEngineTest::SetUp() {
    MeasurementTest::SetUp();
    VirtualLoopback().Restore();
    UseVirtualAudio(TestEngine(), true, VirtualClock::Manual);
    // Emptied first, so that no step left by an earlier test stays in the pump.
    TestEngine().pumpSteps = PumpSteps{};
    InstallDspPumpSteps(TestEngine());
    InstallAudioPumpSteps(TestEngine());
    ListInputDevices(TestEngine());
    ListOutputDevices(TestEngine());
}

void VirtualEngineTest::TearDown() {
    CloseInput(TestEngine(), 1);
    CloseInput(TestEngine(), 2);
    CloseOutput(TestEngine());
    TestEngine().pumpSteps = PumpSteps{};
    VirtualLoopback().Restore();
    MeasurementTest::TearDown();
}

void VirtualEngineTest::OpenLoop() {
    OpenOutput(TestEngine(), 0);
    OpenInput(TestEngine(), 2, 0);
    ASSERT_TRUE(TestEngine().devices.outputOpen);
    ASSERT_TRUE(TestEngine().devices.inputOpen[2]);
}

int VirtualEngineTest::Run(int ms) {
    // Multiplying before dividing keeps the precision: 44100 / 1000 first would give 44, and 880
    // frames.
    int steps = 0;
    // The frames of one pump tick at the engine's rate (882 at 44100 Hz).
    const int64_t framesPerTick = TestEngine().format.sampleRate * PumpPeriodMs / 1000;
    // A partial tick counts as a whole one: 50 ms makes three ticks. elapsedMs carries over
    // between calls, so the beats keep their phase.
    for (int t = 0; t < ms; t += PumpPeriodMs) {
        VirtualLoopback().Advance(framesPerTick);
        BlockPump(TestEngine());
        elapsedMs += PumpPeriodMs;
        // When both beats fall due, as at 500 ms, the refresh comes first, and both follow the
        // pump tick.
        if (elapsedMs % RefreshPeriodMs == 0) testWindows->RefreshSteps(elapsedMs);
        if (elapsedMs % StatusPeriodMs == 0 && testWindows->StatusSteps(elapsedMs)) ++steps;
    }
    return steps;
}

QStringList ReadLines(const QString& path) {
    QFile file(path);
    // An unreadable file gives the same empty list as an empty one.
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}
