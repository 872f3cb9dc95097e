// Recording devices of inputs 1 and 2 on top of the wave-device layer.
#include "recording_input.h"

#include "audio_backend.h"
#include "caps_table.h"
#include "rate_refusal.h"
#include "core/block_pump.h"
#include "core/periodic_timer.h"
#include "device_streams.h"
#include "dsp/level_meter.h"
#include "dsp/spectrum.h"
#include "dsp/tone_block_tie.h"

#include <mutex>

using namespace tonalyx::dsp;

namespace tonalyx::audio {

namespace {

bool ValidInput(int n) { return n == 1 || n == 2; }

}  // namespace

void ListInputDevices(Engine& engine) {
    std::lock_guard lock(engine.lock);
    WaveDeviceLayer& layer = WaveDevices(engine);
    engine.devices.inputNames.clear();
    const int count = layer.InputDeviceCount();
    for (int d = 0; d < count; ++d) {
        StoreCaps(engine.devices.inputCaps, d, layer.InputDeviceCaps(d));
        engine.devices.inputNames.append(CapsEntry(engine.devices.inputCaps, d).name);
    }
}

void OpenInput(Engine& engine, int n, int device) {
    if (!ValidInput(n)) return;
    // Made before the lock is taken: the pump never waits for an allocation.
    RoomPart<CaptureStream> stream = MakeRoomPart<CaptureStream>();
    QStringList messages;  // shown once the lock is released
    {
        std::lock_guard lock(engine.lock);
        if (engine.devices.inputOpen[n]) return;
        const DeviceCaps caps = CapsEntry(engine.devices.inputCaps, device);
        if (caps.formats < FormatStereo16At44100) return;  // refused without a word

        // The engine's rate or none: the program never converts it.
        const QString refusal =
            RateRefusalText(QStringLiteral("recording"), caps, engine.format.sampleRate);

        engine.format.blockFrames = FormatAtRate(engine.format.sampleRate).blockFrames;
        stream->captureLength = 2 * engine.format.blockFrames;
        stream->format = StereoWaveFormat(engine.format.sampleRate);

        const int openResult = refusal.isEmpty() ? WaveDevices(engine).OpenInput(
                                                       device, stream->format, &stream->device)
                                                 : WaveErrorBadFormat;
        if (openResult == WaveOk) {
            stream->openedAt = MillisecondClock();
            engine.inputs[n].stream = std::move(stream);
            engine.inputs[n].blocksHanded = 0;
            engine.devices.inputOpen[n] = true;
            QueueInputBufferLocked(engine, n, 0);
            QueueInputBufferLocked(engine, n, 1);
            engine.devices.sourceName[n] = caps.name;
        } else if (!refusal.isEmpty()) {
            engine.devices.errorText = refusal;
            messages << refusal;
        } else {
            engine.devices.errorText = WaveDevices(engine).OpenErrorText(openResult).left(256);
            messages << engine.devices.errorText
                     << QStringLiteral("ErrorCode - %1").arg(openResult);
        }
    }
    for (const QString& text : messages) engine.Dialogs().ShowMessage(text);
}

void QueueInputBufferLocked(Engine& engine, int n, int i) {
    if (!ValidInput(n) || (i != 0 && i != 1)) return;
    CaptureStream* stream = engine.inputs[n].stream.get();
    if (!stream || !stream->device) return;
    ++stream->sequence;
    WaveBufferHeader& header = stream->headers[i];
    header.data = engine.samples.captureBuffers[n] + i * stream->captureLength;
    header.bufferLength = static_cast<uint32_t>(stream->captureLength) * 2;
    header.bytesRecorded.store(0, std::memory_order_relaxed);
    header.flags.store(0, std::memory_order_relaxed);
    header.user = static_cast<uint32_t>(stream->sequence);
    // The push publishes the header to the device's thread (buffer_queue.h).
    stream->device->Queue(&header);
    stream->device->Start();
}

void PollInputLocked(Engine& engine, int n) {
    if (!ValidInput(n) || !engine.devices.inputOpen[n]) return;
    CaptureStream* stream = engine.inputs[n].stream.get();
    if (!stream) return;
    if (stream->device) {
        const uint64_t lost = stream->device->LostFrames();
        engine.samples.inputLostFrames[n] += static_cast<int64_t>(lost - stream->lostSeen);
        stream->lostSeen = lost;
    }
    const uint32_t full = static_cast<uint32_t>(stream->captureLength) * 2;
    const WaveBufferHeader* headers = stream->headers;
    bool isFull[2];
    for (int i = 0; i < 2; ++i)
        isFull[i] = headers[i].bytesRecorded.load(std::memory_order_acquire) == full;

    // Hand the buffers on in the order they were filled: the one queued first
    // (lower sequence number) holds the older block. Right after an open that
    // is buffer 0, then buffer 1.
    int order[2] = {0, 1};
    if (isFull[0] && isFull[1] && headers[1].user < headers[0].user) {
        order[0] = 1;
        order[1] = 0;
    }

    for (const int i : order) {
        if (!isFull[i]) continue;
        CopyCaptureBlockLocked(engine, n, i);
        AnalyseSpectrumLocked(engine, n);
        MeasureToneLevelsLocked(engine, n);
        if (n == 2) NoteCapturedToneBlockLocked(engine);
        // Before the requeue, so the device cannot overwrite the block meanwhile.
        if (auto record = engine.pumpSteps.RecordCaptureBlock) record(engine, n, i);
        QueueInputBufferLocked(engine, n, i);
        ++engine.inputs[n].blocksHanded;
    }
}

void CopyCaptureBlockLocked(Engine& engine, int n, int i) {
    if (!ValidInput(n) || (i != 0 && i != 1) || !engine.devices.inputOpen[n]) return;
    const CaptureStream* stream = engine.inputs[n].stream.get();
    if (!stream) return;
    const int16_t* block = engine.samples.captureBuffers[n] + i * stream->captureLength;
    for (int k = 0; k < engine.format.blockFrames; ++k) {
        engine.samples.left[n][k] = block[2 * k];
        engine.samples.right[n][k] = block[2 * k + 1];
    }
}

void CloseInput(Engine& engine, int n) {
    if (!ValidInput(n)) return;
    RoomPart<CaptureStream> closed;  // freed once the lock is released
    {
        std::lock_guard lock(engine.lock);
        if (!engine.devices.inputOpen[n]) return;
        engine.devices.inputOpen[n] = false;  // from now on the pump leaves the input alone
        closed = std::move(engine.inputs[n].stream);
        if (!closed) return;
        engine.inputs[n].openMilliseconds = MillisecondClock() - closed->openedAt;
        if (closed->device) {
            closed->device->Reset();
            closed->device.reset();  // closes the device
        }
    }
}

bool InputBroken(Engine& engine, int n) {
    if (!ValidInput(n)) return false;
    std::lock_guard lock(engine.lock);
    const CaptureStream* stream = engine.inputs[n].stream.get();
    return engine.devices.inputOpen[n] && stream && stream->device && stream->device->Broken();
}

QStringList InputDeviceIdsNow(const Engine& engine) { return WaveDevices(engine).InputDeviceIds(); }

int InputDeviceCountNow(const Engine& engine) { return WaveDevices(engine).InputDeviceCount(); }

}  // namespace tonalyx::audio
