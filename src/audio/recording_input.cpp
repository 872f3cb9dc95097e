// Recording devices of inputs 1 and 2 on top of the wave-device layer.
#include "recording_input.h"

#include "audio_backend.h"
#include "caps_table.h"
#include "rate_refusal.h"
#include "core/audio_lock.h"
#include "core/block_pump.h"
#include "core/dialogs.h"
#include "core/periodic_timer.h"
#include "core/state.h"
#include "dsp/level_meter.h"
#include "dsp/spectrum.h"
#include "dsp/tone_block_tie.h"

#include <memory>

QStringList InputDeviceNames;
int32_t CaptureLength = 0;
int64_t CaptureBlocksHanded[3];
uint32_t InputOpenMilliseconds[3];

namespace {

std::unique_ptr<WaveStream> InHandle[3];
WaveFormat InFormat[3];
WaveBufferHeader InHeaders[3][2];
int32_t InSequence[3];
uint64_t InLostSeen[3];  // the open stream's own count at the last poll
int32_t InOpenResult = 0;
uint32_t InOpenedAt[3];  // MillisecondClock at the open

bool ValidInput(int n) { return n == 1 || n == 2; }

}  // namespace

void ListInputDevices() {
    Engine& engine = CurrentEngine();
    std::lock_guard lock(AudioLock);
    WaveDeviceLayer& layer = WaveDevices();
    InputDeviceNames.clear();
    const int count = layer.InputDeviceCount();
    for (int d = 0; d < count; ++d) {
        StoreCaps(engine.devices.inputCaps, d, layer.InputDeviceCaps(d));
        InputDeviceNames.append(CapsEntry(engine.devices.inputCaps, d).name);
    }
}

void OpenInput(int n, int device) {
    Engine& engine = CurrentEngine();
    if (!ValidInput(n)) return;
    QStringList messages;  // shown once AudioLock is released
    {
        std::lock_guard lock(AudioLock);
        if (engine.devices.inputOpen[n]) return;
        const DeviceCaps caps = CapsEntry(engine.devices.inputCaps, device);
        if (caps.formats < FormatStereo16At44100) return;  // refused without a word

        // The engine's rate or none: the program never converts it.
        const QString refusal =
            RateRefusalText(QStringLiteral("recording"), caps, engine.format.sampleRate);

        engine.format.blockFrames = tonalyx::FormatAtRate(engine.format.sampleRate).blockFrames;
        CaptureLength = 2 * engine.format.blockFrames;
        InFormat[n] = StereoWaveFormat(engine.format.sampleRate);

        InOpenResult = refusal.isEmpty()
                           ? WaveDevices().OpenInput(device, InFormat[n], &InHandle[n])
                           : WaveErrorBadFormat;
        if (InOpenResult == WaveOk) {
            engine.devices.inputOpen[n] = true;
            InSequence[n] = 0;
            CaptureBlocksHanded[n] = 0;
            InOpenedAt[n] = MillisecondClock();
            InLostSeen[n] = 0;
            QueueInputBuffer(n, 0);
            QueueInputBuffer(n, 1);
            engine.devices.sourceName[n] = caps.name;
        } else if (!refusal.isEmpty()) {
            engine.devices.errorText = refusal;
            messages << refusal;
        } else {
            engine.devices.errorText = WaveDevices().OpenErrorText(InOpenResult).left(256);
            messages << engine.devices.errorText
                     << QStringLiteral("ErrorCode - %1").arg(InOpenResult);
            InHandle[n].reset();
        }
    }
    for (const QString& text : messages) Dialogs().ShowMessage(text);
}

void QueueInputBuffer(int n, int i) {
    if (!ValidInput(n) || (i != 0 && i != 1) || !InHandle[n]) return;
    ++InSequence[n];
    WaveBufferHeader& header = InHeaders[n][i];
    header.data = CurrentEngine().samples.captureBuffers[n] + i * CaptureLength;
    header.bufferLength = static_cast<uint32_t>(CaptureLength) * 2;
    header.bytesRecorded.store(0, std::memory_order_relaxed);
    header.flags.store(0, std::memory_order_relaxed);
    header.user = static_cast<uint32_t>(InSequence[n]);
    // The push publishes the header to the device's thread (buffer_queue.h).
    InHandle[n]->Queue(&header);
    InHandle[n]->Start();
}

void PollInput(int n) {
    Engine& engine = CurrentEngine();
    if (!ValidInput(n) || !engine.devices.inputOpen[n]) return;
    if (InHandle[n]) {
        const uint64_t lost = InHandle[n]->LostFrames();
        engine.samples.inputLostFrames[n] += static_cast<int64_t>(lost - InLostSeen[n]);
        InLostSeen[n] = lost;
    }
    const uint32_t full = static_cast<uint32_t>(CaptureLength) * 2;
    bool isFull[2];
    for (int i = 0; i < 2; ++i)
        isFull[i] = InHeaders[n][i].bytesRecorded.load(std::memory_order_acquire) == full;

    // Hand the buffers on in the order they were filled: the one queued first
    // (lower sequence number) holds the older block. Right after an open that
    // is buffer 0, then buffer 1.
    int order[2] = {0, 1};
    if (isFull[0] && isFull[1] && InHeaders[n][1].user < InHeaders[n][0].user) {
        order[0] = 1;
        order[1] = 0;
    }

    for (const int i : order) {
        if (!isFull[i]) continue;
        CopyCaptureBlock(n, i);
        AnalyseSpectrum(n);
        MeasureToneLevels(n);
        if (n == 2) NoteCapturedToneBlock();
        // Before the requeue, so the device cannot overwrite the block meanwhile.
        if (auto record = InstalledPumpSteps().RecordCaptureBlock) record(n, i);
        QueueInputBuffer(n, i);
        ++CaptureBlocksHanded[n];
    }
}

void CopyCaptureBlock(int n, int i) {
    Engine& engine = CurrentEngine();
    if (!ValidInput(n) || (i != 0 && i != 1) || !engine.devices.inputOpen[n]) return;
    const int16_t* block = engine.samples.captureBuffers[n] + i * CaptureLength;
    for (int k = 0; k < engine.format.blockFrames; ++k) {
        engine.samples.left[n][k] = block[2 * k];
        engine.samples.right[n][k] = block[2 * k + 1];
    }
}

void CloseInput(int n) {
    Engine& engine = CurrentEngine();
    if (!ValidInput(n)) return;
    std::lock_guard lock(AudioLock);
    if (!engine.devices.inputOpen[n]) return;
    engine.devices.inputOpen[n] = false;  // from now on the pump leaves the input alone
    InputOpenMilliseconds[n] = MillisecondClock() - InOpenedAt[n];
    if (InHandle[n]) {
        InHandle[n]->Reset();
        InHandle[n].reset();  // closes the device
    }
}

bool InputBroken(int n) {
    if (!ValidInput(n)) return false;
    std::lock_guard lock(AudioLock);
    return CurrentEngine().devices.inputOpen[n] && InHandle[n] && InHandle[n]->Broken();
}

QStringList InputDeviceIdsNow() { return WaveDevices().InputDeviceIds(); }

int InputDeviceCountNow() { return WaveDevices().InputDeviceCount(); }
