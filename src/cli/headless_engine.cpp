// The engine for the headless measurements.
#include "headless_engine.h"

#include "audio/audio_backend.h"
#include "audio/playback_output.h"
#include "audio/pump_steps.h"
#include "audio/recording_input.h"
#include "audio/virtual/virtual_loopback.h"
#include "command.h"
#include "core/console_dialogs.h"
#include "core/block_pump.h"
#include "core/number_format.h"
#include "core/periodic_timer.h"
#include "core/state.h"
#include "dsp/pump_steps.h"
#include "dsp/spectrum.h"

#include <QEventLoop>
#include <QTimer>

#include <mutex>

namespace {

QString FormatRefusal(const QString& kind, const QString& name) {
    return QStringLiteral("%1 device '%2' does not take 44100 Hz 16-bit stereo").arg(kind, name);
}

QString OpenFailure(Engine& engine, const QString& kind, const QString& name) {
    QString reason = ConsoleDialogs::TakeMessages(engine.Dialogs());
    if (reason.isEmpty()) reason = QStringLiteral("the device did not open");
    return QStringLiteral("cannot open %1 device '%2': %3").arg(kind, name, reason);
}

}  // namespace

HeadlessEngine::HeadlessEngine(Engine& engine, EngineClock clock) : engine_(engine), clock_(clock) {
    if (clock_ == EngineClock::VirtualFrames) UseVirtualAudio(engine, true, VirtualClock::Manual);
    InstallDspPumpSteps(engine);
    InstallAudioPumpSteps(engine);
    {
        // As at the main window's creation: the pump's first tick waits
        // until every start value is set.
        std::lock_guard lock(engine.lock);
        if (clock_ == EngineClock::RealTime) StartPumpTimer(engine);
        tonalyx::SetStartValues(engine);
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
}

void HeadlessEngine::OpenPlayback(int device) {
    Engine& engine = engine_;
    const QString name = engine.devices.outputNames.value(device);
    {
        std::lock_guard lock(engine.lock);
        engine.devices.outputDevice = device;
    }
    if (!(WaveDevices(engine).OutputDeviceCaps(device).formats & FormatStereo16At44100))
        throw CliError{ExitUsage, FormatRefusal(QStringLiteral("playback"), name)};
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
    if (!(WaveDevices(engine).InputDeviceCaps(device).formats & FormatStereo16At44100))
        throw CliError{ExitUsage, FormatRefusal(QStringLiteral("recording"), name)};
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
