// The playback device on top of the wave-device layer.
#include "playback_output.h"

#include "audio_backend.h"
#include "caps_table.h"
#include "rate_refusal.h"
#include "core/audio_lock.h"
#include "core/block_pump.h"
#include "core/dialogs.h"
#include "core/state.h"
#include "dsp/generator.h"
#include "dsp/level_meter.h"
#include "dsp/spectrum.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <memory>

QStringList OutputDeviceNames;

namespace {

std::unique_ptr<WaveStream> OutHandle;
WaveFormat OutFormat;
WaveBufferHeader OutHeaders[2];
int32_t OutOpenResult = 0;
int32_t OutSequence = 0;

constexpr int32_t MaxVolume = 65535;
constexpr uint32_t BothChannels = 65537;  // volume * this = the same value in both words

}  // namespace

void ListOutputDevices() {
    Engine& engine = CurrentEngine();
    std::lock_guard lock(AudioLock);
    WaveDeviceLayer& layer = WaveDevices();
    OutputDeviceNames.clear();
    const int count = layer.OutputDeviceCount();
    for (int d = 0; d < count; ++d) {
        StoreCaps(engine.devices.outputCaps, d, layer.OutputDeviceCaps(d));
        OutputDeviceNames.append(CapsEntry(engine.devices.outputCaps, d).name);
    }
}

void OpenOutput(int device) {
    Engine& engine = CurrentEngine();
    QString message;  // shown once AudioLock is released
    {
        std::lock_guard lock(AudioLock);
        if (engine.devices.outputOpen || OutHandle) return;  // open, or still closing
        // The engine's rate or none: the program never converts it. The
        // default device (-1) has no caps entry and is left to the layer.
        const QString refusal =
            RateRefusalText(QStringLiteral("playback"),
                            CapsEntry(engine.devices.outputCaps, device), engine.format.sampleRate);
        const tonalyx::StreamFormat block = tonalyx::FormatAtRate(engine.format.sampleRate);
        engine.format.blockFrames = block.blockFrames;
        engine.format.blockSamples = block.blockSamples;
        OutFormat = StereoWaveFormat(engine.format.sampleRate);

        OutOpenResult = refusal.isEmpty() ? WaveDevices().OpenOutput(device, OutFormat, &OutHandle)
                                          : WaveErrorBadFormat;
        if (OutOpenResult != WaveOk) {
            engine.devices.errorText =
                refusal.isEmpty() ? WaveDevices().OpenErrorText(OutOpenResult).left(256) : refusal;
            message = engine.devices.errorText;
            OutHandle.reset();
        } else {
            engine.devices.outputDeviceName = CapsEntry(engine.devices.outputCaps, device).name;
            engine.devices.outputOpen = true;
            OutSequence = 0;
            engine.generator.phaseLeft = 0.0f;
            engine.generator.phaseRight = 0.0f;
            for (int slot = 0; slot < 2; ++slot) {  // not analysed
                GenerateBlock(slot);
                // These two blocks are played too: a running recording of the
                // generator takes them like every refill.
                if (auto ready = InstalledPumpSteps().GeneratorBlockReady) ready(slot);
                QueueOutputBuffer(slot);
            }
        }
    }
    if (!message.isEmpty()) Dialogs().ShowMessage(message);
}

void QueueOutputBuffer(int slot) {
    Engine& engine = CurrentEngine();
    if ((slot != 0 && slot != 1) || !OutHandle) return;
    WaveBufferHeader& header = OutHeaders[slot];
    header.data = engine.samples.genBuffer + slot * engine.format.blockSamples;
    header.bufferLength = static_cast<uint32_t>(engine.format.blockSamples) * 2;
    header.bytesRecorded.store(0, std::memory_order_relaxed);
    header.flags.store(0, std::memory_order_relaxed);  // clears the done bit of its last use
    header.user = static_cast<uint32_t>(OutSequence);
    // The push publishes the header to the device's thread (buffer_queue.h).
    OutHandle->Queue(&header);
    ++OutSequence;
}

void RefillOutput() {
    if (!CurrentEngine().devices.outputOpen || !OutHandle) return;
    for (int slot = 0; slot < 2; ++slot) {
        if (!(OutHeaders[slot].flags.load(std::memory_order_acquire) & WaveBufferDone)) continue;
        GenerateBlock(slot);
        // A running recording of the generator takes exactly the blocks played.
        if (auto ready = InstalledPumpSteps().GeneratorBlockReady) ready(slot);
        QueueOutputBuffer(slot);
        AnalyseSpectrum(1);
        MeasureToneLevels(1);
    }
}

int32_t GetOutputVolume() {
    std::lock_guard lock(AudioLock);
    if (!CurrentEngine().devices.outputOpen || !OutHandle) return 0;
    return static_cast<int32_t>(OutHandle->Volume() >> 16);
}

void SetOutputVolume(int32_t volume) {
    std::lock_guard lock(AudioLock);
    if (!CurrentEngine().devices.outputOpen || !OutHandle) return;
    OutHandle->SetVolume(static_cast<uint32_t>(std::clamp(volume, 0, MaxVolume)) * BothChannels);
}

void CloseOutput() {
    Engine& engine = CurrentEngine();
    std::unique_ptr<WaveStream> closing;
    {
        std::lock_guard lock(AudioLock);
        if (!engine.devices.outputOpen) return;
        engine.devices.outputOpen = false;  // from now on the pump leaves the device alone
        OutHandle->Reset();                 // an open output always has its stream
        closing = std::move(OutHandle);     // only this handle is closed below
    }
    // Let pending UI events run, with the lock released.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) QCoreApplication::processEvents();
    {
        std::lock_guard lock(AudioLock);
        closing.reset();  // closes the device
    }
}

bool OutputBroken() {
    std::lock_guard lock(AudioLock);
    return CurrentEngine().devices.outputOpen && OutHandle && OutHandle->Broken();
}

uint64_t OutputUnderruns() {
    std::lock_guard lock(AudioLock);
    return CurrentEngine().devices.outputOpen && OutHandle ? OutHandle->Underruns() : 0;
}

QStringList OutputDeviceIdsNow() { return WaveDevices().OutputDeviceIds(); }

int OutputDeviceCountNow() { return WaveDevices().OutputDeviceCount(); }
