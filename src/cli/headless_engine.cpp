// The engine for the headless measurements.
#include "headless_engine.h"

#include "audio/audio_backend.h"
#include "audio/rate_refusal.h"
#include "audio/playback_output.h"
#include "audio/pump_steps.h"
#include "audio/recording_input.h"
#include "audio/virtual/virtual_loopback.h"
#include "command.h"
#include "core/console_dialogs.h"
#include "core/block_pump.h"
#include "core/number_format.h"
#include "core/periodic_timer.h"
#include "core/engine.h"
#include "dsp/pump_steps.h"
#include "dsp/spectrum.h"

#include <QEventLoop>
#include <QTimer>

#include <mutex>

using namespace tonalyx::audio;
using namespace tonalyx::dsp;

namespace tonalyx::cli {

using measurements::Beat;
using measurements::MeasurementDriver;
using measurements::RefreshBeatMs;
using measurements::StatusBeatMs;

namespace {

// Why a device of `caps` cannot run at the engine's rate; empty when it can.
QString FormatRefusal(const QString& kind, const DeviceCaps& caps, uint32_t rate) {
    if (caps.formats & StereoFormatBit(rate)) return {};
    QString text = RateRefusalText(kind, caps, rate);
    if (text.isEmpty())  // not even a lesser rate in 16-bit stereo
        text = QStringLiteral("The %1 device '%2' does not take %3 Hz 16-bit stereo.")
                   .arg(kind, caps.name)
                   .arg(rate);
    // A line of the command's message: no capital, no full stop.
    text[0] = text[0].toLower();
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text;
}

QString OpenFailure(Engine& engine, const QString& kind, const QString& name) {
    QString reason = ConsoleDialogs::TakeMessages(engine.Dialogs());
    if (reason.isEmpty()) reason = QStringLiteral("the device did not open");
    return QStringLiteral("cannot open %1 device '%2': %3").arg(kind, name, reason);
}

}  // namespace

EngineClock MeasurementClock(const Engine& engine) {
    return VirtualAudioActive(engine) ? EngineClock::VirtualFrames : EngineClock::RealTime;
}

HeadlessEngine::HeadlessEngine(Engine& engine, EngineClock clock, uint32_t rate)
    : engine_(engine), clock_(clock) {
    realTime_.start();
    if (clock_ == EngineClock::VirtualFrames) UseVirtualAudio(engine, true, VirtualClock::Manual);
    InstallDspPumpSteps(engine);
    InstallAudioPumpSteps(engine);
    {
        // As at the main window's creation: the pump's first tick waits
        // until every start value is set.
        std::lock_guard lock(engine.lock);
        if (clock_ == EngineClock::RealTime) StartPumpTimer(engine);
        SetStartValues(engine);
        SetStreamRate(engine, rate);
        BuildBinTable(engine);
    }
    ListInputDevices(engine);
    engine.devices.inputDeviceCount = InputDeviceCountNow(engine);
    ListOutputDevices(engine);
    engine.devices.outputDeviceCount = OutputDeviceCountNow(engine);
    InitFormatSettings(engine);
}

HeadlessEngine::~HeadlessEngine() {
    CloseInput(engine_, 1);
    CloseInput(engine_, 2);
    CloseOutput(engine_);
    StopPumpTimer(engine_);
    engine_.pumpSteps = PumpSteps{};
    if (clock_ == EngineClock::VirtualFrames)
        UseVirtualAudio(engine_, true, VirtualClock::RealTime);
}

void HeadlessEngine::Tick() {
    if (clock_ != EngineClock::VirtualFrames) return;
    VirtualLoopback().Advance(static_cast<int64_t>(engine_.format.sampleRate) * PumpTickMs / 1000);
    BlockPump(engine_);
    virtualMs_ += PumpTickMs;
}

int64_t HeadlessEngine::ClockMs() const {
    return clock_ == EngineClock::VirtualFrames ? virtualMs_ : realTime_.elapsed();
}

QString HeadlessEngine::Drive(MeasurementDriver& driver, const DriveHooks& hooks) {
    QString failure;
    // One status beat; false when the run ends at it.
    const auto status = [&] {
        if (hooks.failure) failure = hooks.failure();
        if (!failure.isEmpty()) {
            driver.StopAll();
            return false;
        }
        driver.Step(Beat::Status, ClockMs());
        if (hooks.progress) hooks.progress();
        return driver.Running();
    };
    if (clock_ == EngineClock::VirtualFrames) {
        while (driver.Running()) {
            Tick();
            if (virtualMs_ % RefreshBeatMs == 0) driver.Step(Beat::Refresh, virtualMs_);
            if (virtualMs_ % StatusBeatMs == 0 && !status()) break;
        }
        return failure;
    }
    if (!driver.Running()) return failure;
    QEventLoop loop;
    QTimer refresh, statusTimer;
    refresh.setInterval(RefreshBeatMs);
    statusTimer.setInterval(StatusBeatMs);
    QObject::connect(&refresh, &QTimer::timeout, &loop, [&] {
        driver.Step(Beat::Refresh, ClockMs());
        if (!driver.Running()) loop.quit();
    });
    QObject::connect(&statusTimer, &QTimer::timeout, &loop, [&] {
        if (!status()) loop.quit();
    });
    refresh.start();
    statusTimer.start();
    loop.exec();
    return failure;
}

void HeadlessEngine::OpenPlayback(int device) {
    Engine& engine = engine_;
    const QString name = engine.devices.outputNames.value(device);
    {
        std::lock_guard lock(engine.lock);
        engine.devices.outputDevice = device;
    }
    if (const QString refusal =
            FormatRefusal(QStringLiteral("playback"), WaveDevices(engine).OutputDeviceCaps(device),
                          engine.format.sampleRate);
        !refusal.isEmpty())
        throw CliError{ExitUsage, refusal};
    OpenOutput(engine, device);
    if (!engine.devices.outputOpen)
        throw CliError{ExitRunFailed, OpenFailure(engine_, QStringLiteral("playback"), name)};
    playback_ = device;
    playbackName_ = name;
}

void HeadlessEngine::OpenRecording(int device) {
    Engine& engine = engine_;
    const QString name = engine.devices.inputNames.value(device);
    {
        std::lock_guard lock(engine.lock);
        engine.devices.inputDevice2 = device;
    }
    if (const QString refusal =
            FormatRefusal(QStringLiteral("recording"), WaveDevices(engine).InputDeviceCaps(device),
                          engine.format.sampleRate);
        !refusal.isEmpty())
        throw CliError{ExitUsage, refusal};
    OpenInput(engine, 2, device);
    if (!engine.devices.inputOpen[2])
        throw CliError{ExitRunFailed, OpenFailure(engine_, QStringLiteral("recording"), name)};
    recording_ = device;
    recordingName_ = name;
}

QString HeadlessEngine::LostDevice() const {
    WaveDeviceLayer& layer = WaveDevices(engine_);
    if (playback_ >= 0 && layer.OutputDeviceCaps(playback_).name != playbackName_)
        return QStringLiteral("the playback device '%1' went away").arg(playbackName_);
    if (recording_ >= 0 && layer.InputDeviceCaps(recording_).name != recordingName_)
        return QStringLiteral("the recording device '%1' went away").arg(recordingName_);
    return {};
}

void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace tonalyx::cli
