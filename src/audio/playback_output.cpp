// The playback device on top of the wave-device layer.
#include "playback_output.h"

#include "audio_backend.h"
#include "caps_table.h"
#include "rate_refusal.h"
#include "core/block_pump.h"
#include "device_streams.h"
#include "dsp/generator.h"
#include "dsp/level_meter.h"
#include "dsp/spectrum.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <memory>
#include <mutex>

using namespace tonalyx::dsp;

namespace tonalyx::audio {

namespace {

constexpr int32_t MaxVolume = 65535;
constexpr uint32_t BothChannels = 65537;  // volume * this = the same value in both words

// The open device's stream; nullptr while closed (the caller holds the lock).
WaveStream* OpenDeviceLocked(const Engine& engine) {
    const PlaybackStream* stream = engine.output.stream.get();
    return engine.devices.outputOpen && stream ? stream->device.get() : nullptr;
}

}  // namespace

void ListOutputDevices(Engine& engine) {
    std::lock_guard lock(engine.lock);
    WaveDeviceLayer& layer = WaveDevices(engine);
    engine.devices.outputNames.clear();
    const int count = layer.OutputDeviceCount();
    for (int d = 0; d < count; ++d) {
        StoreCaps(engine.devices.outputCaps, d, layer.OutputDeviceCaps(d));
        engine.devices.outputNames.append(CapsEntry(engine.devices.outputCaps, d).name);
    }
}

void OpenOutput(Engine& engine, int device) {
    // Made before the lock is taken: the pump never waits for an allocation.
    RoomPart<PlaybackStream> stream = MakeRoomPart<PlaybackStream>();
    QString message;  // shown once the lock is released
    {
        std::lock_guard lock(engine.lock);
        // Open, or still closing.
        if (engine.devices.outputOpen || engine.output.stream) return;
        // The engine's rate or none: the program never converts it. The
        // default device (-1) has no caps entry and is left to the layer.
        const QString refusal =
            RateRefusalText(QStringLiteral("playback"),
                            CapsEntry(engine.devices.outputCaps, device), engine.format.sampleRate);
        const StreamFormat block = FormatAtRate(engine.format.sampleRate);
        engine.format.blockFrames = block.blockFrames;
        engine.format.blockSamples = block.blockSamples;
        stream->format = StereoWaveFormat(engine.format.sampleRate);

        const int openResult = refusal.isEmpty() ? WaveDevices(engine).OpenOutput(
                                                       device, stream->format, &stream->device)
                                                 : WaveErrorBadFormat;
        if (openResult != WaveOk) {
            engine.devices.errorText = refusal.isEmpty()
                                           ? WaveDevices(engine).OpenErrorText(openResult).left(256)
                                           : refusal;
            message = engine.devices.errorText;
        } else {
            engine.devices.outputDeviceName = CapsEntry(engine.devices.outputCaps, device).name;
            engine.output.stream = std::move(stream);
            engine.devices.outputOpen = true;
            engine.generator.phaseLeft = 0.0f;
            engine.generator.phaseRight = 0.0f;
            for (int slot = 0; slot < 2; ++slot) {  // not analysed
                GenerateBlockLocked(engine, slot);
                // These two blocks are played too: a running recording of the
                // generator takes them like every refill.
                if (auto ready = engine.pumpSteps.GeneratorBlockReady) ready(engine, slot);
                QueueOutputBufferLocked(engine, slot);
            }
        }
    }
    if (!message.isEmpty()) engine.Dialogs().ShowMessage(message);
}

void QueueOutputBufferLocked(Engine& engine, int slot) {
    PlaybackStream* stream = engine.output.stream.get();
    if ((slot != 0 && slot != 1) || !stream || !stream->device) return;
    WaveBufferHeader& header = stream->headers[slot];
    header.data = engine.samples.genBuffer + slot * engine.format.blockSamples;
    header.bufferLength = static_cast<uint32_t>(engine.format.blockSamples) * 2;
    header.bytesRecorded.store(0, std::memory_order_relaxed);
    header.flags.store(0, std::memory_order_relaxed);  // clears the done bit of its last use
    header.user = static_cast<uint32_t>(stream->sequence);
    // The push publishes the header to the device's thread (buffer_queue.h).
    stream->device->Queue(&header);
    ++stream->sequence;
}

void RefillOutputLocked(Engine& engine) {
    if (!OpenDeviceLocked(engine)) return;
    const WaveBufferHeader* headers = engine.output.stream->headers;
    for (int slot = 0; slot < 2; ++slot) {
        if (!(headers[slot].flags.load(std::memory_order_acquire) & WaveBufferDone)) continue;
        GenerateBlockLocked(engine, slot);
        // A running recording of the generator takes exactly the blocks played.
        if (auto ready = engine.pumpSteps.GeneratorBlockReady) ready(engine, slot);
        QueueOutputBufferLocked(engine, slot);
        AnalyseSpectrumLocked(engine, 1);
        MeasureToneLevelsLocked(engine, 1);
    }
}

int32_t GetOutputVolume(Engine& engine) {
    std::lock_guard lock(engine.lock);
    WaveStream* device = OpenDeviceLocked(engine);
    return device ? static_cast<int32_t>(device->Volume() >> 16) : 0;
}

void SetOutputVolume(Engine& engine, int32_t volume) {
    std::lock_guard lock(engine.lock);
    if (WaveStream* device = OpenDeviceLocked(engine))
        device->SetVolume(static_cast<uint32_t>(std::clamp(volume, 0, MaxVolume)) * BothChannels);
}

void CloseOutput(Engine& engine) {
    RoomPart<PlaybackStream> closing;
    {
        std::lock_guard lock(engine.lock);
        if (!engine.devices.outputOpen) return;
        engine.devices.outputOpen = false;          // from now on the pump leaves the device alone
        engine.output.stream->device->Reset();      // an open output always has its stream
        closing = std::move(engine.output.stream);  // only this stream is closed below
    }
    // Let pending UI events run, with the lock released.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) QCoreApplication::processEvents();
    {
        std::lock_guard lock(engine.lock);
        closing->device.reset();  // closes the device
    }
}

bool OutputBroken(Engine& engine) {
    std::lock_guard lock(engine.lock);
    WaveStream* device = OpenDeviceLocked(engine);
    return device && device->Broken();
}

uint64_t OutputUnderruns(Engine& engine) {
    std::lock_guard lock(engine.lock);
    WaveStream* device = OpenDeviceLocked(engine);
    return device ? device->Underruns() : 0;
}

QStringList OutputDeviceIdsNow(const Engine& engine) {
    return WaveDevices(engine).OutputDeviceIds();
}

int OutputDeviceCountNow(const Engine& engine) { return WaveDevices(engine).OutputDeviceCount(); }

}  // namespace tonalyx::audio
