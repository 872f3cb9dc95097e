// The wave-device layer: numbered playback and recording devices, opened for a
// PCM format, fed or drained through queued buffer headers that the pump polls.
// One implementation stands behind it per audio system (audio_systems.h).
// Called on the UI thread (lists, open, reset, close, volume) and on the pump
// thread (queue, start); the samples themselves move on the layer's own thread.
#pragma once

#include "core/engine.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>

namespace tonalyx::audio {

// Format bits: the device takes 16-bit stereo at 44100, 48000, 88200 or
// 96000 Hz, one bit per rate. Lower bits stand for lesser formats; a device
// whose bits are all below FormatStereo16At44100 is not opened.
inline constexpr uint32_t FormatStereo16At44100 = 0x800;
inline constexpr uint32_t FormatStereo16At48000 = 0x8000;
inline constexpr uint32_t FormatStereo16At88200 = 0x40000;
inline constexpr uint32_t FormatStereo16At96000 = 0x80000;
// Every rate: a sound server converts to whatever its device runs at.
inline constexpr uint32_t FormatStereo16AtEveryRate =
    FormatStereo16At44100 | FormatStereo16At48000 | FormatStereo16At88200 | FormatStereo16At96000;
// Lesser formats the virtual devices can claim instead (tests of the refusal).
inline constexpr uint32_t FormatMono16At44100 = 0x100;
inline constexpr uint32_t FormatStereo16At22050 = 0x010;

// The bit of 16-bit stereo at `rate`; 0 for a rate the engine does not run at.
uint32_t StereoFormatBit(uint32_t rate);
// The rates whose bits `formats` has, as "44100 and 48000 Hz"; empty for none.
QString StereoFormatRatesText(uint32_t formats);

// Result codes of the layer; 0 is success. Readable texts: WaveErrorText().
inline constexpr int WaveOk = 0;
inline constexpr int WaveErrorGeneric = 1;    // the stream could not be started
inline constexpr int WaveErrorBadDevice = 2;  // no device with that number
inline constexpr int WaveErrorBusy = 3;       // the device is in use
inline constexpr int WaveErrorNoDriver = 4;   // no audio system to talk to
inline constexpr int WaveErrorBadFormat = 5;  // the device does not take the format
inline constexpr int WaveErrorQueueFull = 6;  // too many buffers queued

// What a recording stream keeps of its input while the pump is held up, behind
// its two queued buffers: 3 s of sound at the stream's rate.
inline constexpr uint32_t CaptureBacklogSeconds = 3;
constexpr uint32_t CaptureBacklogFrames(uint32_t rate) { return CaptureBacklogSeconds * rate; }

// Asks the layer for the system's default device instead of a numbered one.
inline constexpr int DefaultWaveDevice = -1;

// The PCM format a device is opened with (the classic 18-byte layout, plus
// the valid bits of the extensible one). The default: 16-bit stereo at 44100.
struct WaveFormat {
    uint16_t formatTag = 1;  // 1 = PCM, 3 = IEEE float
    uint16_t channels = 2;
    uint32_t samplesPerSec = 44100;
    uint32_t avgBytesPerSec = 176400;
    uint16_t blockAlign = 4;
    uint16_t bitsPerSample = 16;
    uint16_t extraSize = 0;
    // Bits of each sample that carry sound; 0 means all of bitsPerSample.
    // 24 in 32-bit samples: the sound in the low three bytes, sign-extended.
    uint16_t validBitsPerSample = 0;
};

// What the audio system tells of a device's own format (the one it runs at),
// so that a caller can say before a run whether the system will convert.
// rate 0: the layer cannot tell.
struct DeviceFormat {
    uint32_t rate = 0;
    uint16_t channels = 0;
    QString sample;        // e.g. "s16le", "float32le"
    bool monitor = false;  // a recording device that is the monitor of a playback device
};

// The done bit of WaveBufferHeader::flags.
inline constexpr uint32_t WaveBufferDone = 1;

// One queued buffer. The owner fills data, length and user before queueing;
// the layer's thread raises bytesRecorded (recording) and sets the done bit
// (both directions) with release stores; the pump reads them with acquire
// loads. See buffer_queue.h for the whole hand-over.
struct WaveBufferHeader {
    int16_t* data = nullptr;
    uint32_t bufferLength = 0;  // bytes
    std::atomic<uint32_t> bytesRecorded{0};
    std::atomic<uint32_t> flags{0};
    uint32_t user = 0;
};

// An open device. Destroying it closes the device (call Reset first).
class WaveStream {
  public:
    virtual ~WaveStream() = default;
    // Queues a buffer behind those already queued. By one producer at a
    // time: the pump or the UI thread under the engine's lock, or the worker
    // that owns the stream; never blocks, never allocates.
    virtual int Queue(WaveBufferHeader* header) = 0;
    // Recording: starts capturing into the queued buffers; again while
    // running changes nothing. Playback plays as soon as buffers come.
    virtual void Start() = 0;
    // Stops the stream and returns every queued buffer with its done bit set.
    // UI thread; waits for the layer's thread.
    virtual void Reset() = 0;
    // Recording: frames that arrived while neither a queued buffer nor the
    // capture backlog had room, since the open. Any thread.
    virtual uint64_t LostFrames() { return 0; }
    // Playback: times the audio system ran out of sound while more was
    // queued here (it was held up longer than its own buffer lasts), since
    // the open; each put a gap into the sound. Any thread.
    virtual uint64_t Underruns() { return 0; }
    // Playback: times the audio system was handed more sound than its
    // buffer had room for, since the open. Any thread.
    virtual uint64_t Overflows() { return 0; }
    // Playback: whether Underruns counts every gap. A layer that takes the
    // sound of finished buffers into a buffer of its own (finished then means
    // handed on, not played) does; then a caller does not take all buffers
    // finished for a gap.
    virtual bool CountsUnderruns() const { return false; }
    // The stream's device or the audio server went away: its sound has a
    // break, and the owner should close it. Stays set until the stream is
    // closed, also when a layer that reconnects brings the stream back on the
    // same device once it is there again. Any thread.
    virtual bool Broken() { return false; }
    // When the stream's first frame met the device, on the steady clock (ns):
    // playback, when the first frame queued was played; recording, when the
    // first frame put into a queued buffer was captured. From the audio
    // system's own timing; false when the layer cannot tell (yet). Not on
    // the pump thread: it may ask the audio system and wait for the answer.
    virtual bool FirstFrameTime(int64_t* steadyNs) {
        (void)steadyNs;
        return false;
    }
    // Recording: whether the first frame captured after Start can come some
    // time later (a sound server delivers a new stream's first piece when it
    // sends one, tens of milliseconds on a busy machine). A caller that must
    // capture from before its first played frame then starts the playback
    // only once the recording holds sound.
    virtual bool FirstCaptureMayLag() const { return false; }
    // Times the audio system reported an xrun (its cycle missed its time, so
    // the sound of some stream on it may have a gap), since the open; only a
    // layer whose system tells counts them. Any thread.
    virtual uint64_t Xruns() { return 0; }
    // What the audio system tells of the stream's path beyond the device,
    // in words (a JACK port's latency range); empty when nothing.
    virtual QString PathNote() { return {}; }
    // Volume per channel, 0..65535: low word left, high word right.
    virtual uint32_t Volume() = 0;
    virtual void SetVolume(uint32_t leftAndRight) = 0;
};

// 16-bit stereo PCM at `rate`: the format the live panels open devices with.
WaveFormat StereoWaveFormat(uint32_t rate);

// A readable text for a result code of the layer.
QString WaveErrorText(int code);

// A set of numbered devices. UI thread.
class WaveDeviceLayer {
  public:
    virtual ~WaveDeviceLayer() = default;
    // Counts are read afresh on every call.
    virtual int InputDeviceCount() = 0;
    virtual int OutputDeviceCount() = 0;
    // What tells the devices apart, in list order: a device unplugged and
    // another plugged in between two looks changes this even when the count
    // stays the same.
    virtual QStringList InputDeviceIds() = 0;
    virtual QStringList OutputDeviceIds() = 0;
    // Name and format bits of device d; empty for a number not in the list.
    virtual DeviceCaps InputDeviceCaps(int device) = 0;
    virtual DeviceCaps OutputDeviceCaps(int device) = 0;
    // The number of the system's default device, -1 when there is none. A
    // layer with no notion of a default calls its first device the default.
    virtual int DefaultInputDevice() { return InputDeviceCount() > 0 ? 0 : -1; }
    virtual int DefaultOutputDevice() { return OutputDeviceCount() > 0 ? 0 : -1; }
    // The device's own format as the audio system reports it; rate 0 when
    // the layer cannot tell or there is no such device.
    virtual DeviceFormat InputDeviceFormat(int device) {
        (void)device;
        return {};
    }
    virtual DeviceFormat OutputDeviceFormat(int device) {
        (void)device;
        return {};
    }
    // 0 and an open stream in *stream, or an error code and nothing.
    virtual int OpenInput(int device, const WaveFormat& format,
                          std::unique_ptr<WaveStream>* stream) = 0;
    // device may be DefaultWaveDevice.
    virtual int OpenOutput(int device, const WaveFormat& format,
                           std::unique_ptr<WaveStream>* stream) = 0;
    // As above, with `bufferMs` of sound in the audio system's own stream
    // buffer instead of the short one the live panels need. A run that wants
    // no quick response (the loopback report) asks for a long one, to ride
    // out an audio server held up by a busy computer: playback keeps that
    // much queued ahead in the server, recording takes its sound in pieces
    // of a tenth of it. A layer without such a buffer opens as usual.
    virtual int OpenInputBuffered(int device, const WaveFormat& format, int bufferMs,
                                  std::unique_ptr<WaveStream>* stream) {
        (void)bufferMs;
        return OpenInput(device, format, stream);
    }
    virtual int OpenOutputBuffered(int device, const WaveFormat& format, int bufferMs,
                                   std::unique_ptr<WaveStream>* stream) {
        (void)bufferMs;
        return OpenOutput(device, format, stream);
    }
    // The reason in words, on one line, why the last open failed with
    // `code`: the code's own text where the layer knows no more.
    virtual QString OpenErrorText(int code) { return WaveErrorText(code); }
    // The one rate every device of the layer runs at (a JACK server's), 0
    // when the devices take several rates (a sound server converts) or
    // each has its own (ALSA). A window or command on this layer runs at it
    // unless told otherwise.
    virtual uint32_t FixedRate() { return 0; }
    // What the device takes (rates, channels, sample formats) in words, as
    // the audio system reports it ("takes 48000 Hz ..."), or why that could
    // not be read; empty when the layer cannot tell.
    virtual QString DeviceDetail(bool playback, int device) {
        (void)playback;
        (void)device;
        return {};
    }
};

}  // namespace tonalyx::audio
