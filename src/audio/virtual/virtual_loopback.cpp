// The virtual loopback devices: their streams, the clock that moves samples
// between the playback buffers, the played history and the recording buffers,
// and the knobs tests turn. Everything inside is guarded by the devices' own
// mutex; the pump only pushes headers and reads their atomics (buffer_queue.h).
#include "virtual_loopback.h"

#include "audio/buffer_mover.h"
#include "core/periodic_timer.h"
#include "loopback_path.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace tonalyx::audio {

namespace {

constexpr int ClockChunkFrames = 512;    // frames moved per inner step
constexpr uint32_t FullVolume = 0xFFFF;  // per channel, 1.0
constexpr std::chrono::milliseconds RealTimeClockPeriod{5};
constexpr uint32_t StartRate = 44100;

class VirtualStream;

}  // namespace

struct VirtualLoopbackDevices::World {
    std::mutex mutex;
    PlayedHistory history;
    LoopbackPath paths[VirtualInputDevices];
    uint32_t rate = StartRate;  // of all three devices
    // Format bits a test gave a recording device; unset: the rate's bit.
    uint32_t formats[VirtualInputDevices] = {};
    bool formatsSet[VirtualInputDevices] = {};
    uint32_t InputFormats(int device) const {
        return formatsSet[device] ? formats[device] : StereoFormatBit(rate);
    }
    int inputsPresent = VirtualInputDevices;
    bool outputPresent = true;
    int failNextOpen = WaveOk;
    std::vector<VirtualStream*> streams;  // open streams, in opening order
    // The playback device's volume (low word left, high word right). It
    // belongs to the device, as a system mixer's would: a closed and
    // reopened stream finds the volume it was left at.
    std::atomic<uint32_t> outputVolume{0xFFFF | (0xFFFFu << 16)};

    PeriodicTimer clock;
    std::chrono::steady_clock::time_point clockStart;
    int64_t clockFramesDone = 0;  // frames the real-time clock has advanced
};

namespace {

class VirtualStream : public WaveStream {
  public:
    VirtualStream(VirtualLoopbackDevices::World* world, bool input, int device, int channels)
        : world_(world), input_(input), device_(device), channels_(channels) {
        if (input_)
            mover_.EnableCaptureBacklog(CaptureBacklogFrames(world_->rate) *
                                        static_cast<uint32_t>(sizeof(int16_t) * channels_));
    }

    ~VirtualStream() override {
        std::lock_guard lock(world_->mutex);
        auto& streams = world_->streams;
        streams.erase(std::remove(streams.begin(), streams.end(), this), streams.end());
    }

    int Queue(WaveBufferHeader* header) override {
        return mover_.queue.Push(header) ? WaveOk : WaveErrorQueueFull;
    }
    void Start() override {
        if (input_) started_.store(true, std::memory_order_release);
    }
    void Reset() override {
        std::lock_guard lock(world_->mutex);
        started_.store(false, std::memory_order_relaxed);
        mover_.ReturnAll();
    }
    uint64_t LostFrames() override { return mover_.LostBytes() / FrameBytes(); }
    uint32_t Volume() override { return VolumeWord().load(std::memory_order_relaxed); }
    void SetVolume(uint32_t leftAndRight) override {
        VolumeWord().store(leftAndRight, std::memory_order_relaxed);
    }

    // ---- Under the world's mutex ----
    bool input() const { return input_; }
    int device() const { return device_; }
    int channels() const { return channels_; }
    uint32_t FrameBytes() const { return static_cast<uint32_t>(sizeof(int16_t) * channels_); }
    bool lost = false;  // its device vanished: moves nothing until closed
    LoopbackPathState path;

    // Playback: the next frame from the queued buffers, false when none.
    // Playback: the next frame (channels() samples) from the queued
    // buffers, false when none.
    bool NextPlayedFrame(int16_t* frame) {
        uint32_t bytes = 0;
        const char* data = mover_.PlaybackData(&bytes);
        if (!data || bytes < FrameBytes()) return false;
        std::memcpy(frame, data, FrameBytes());
        mover_.PlaybackConsume(FrameBytes());
        return true;
    }
    // Recording: stores one frame (channels() samples) in the queued
    // buffers, behind the backlog that holds what came while none was queued.
    void CaptureFrame(const int16_t* frame) {
        mover_.CaptureIncoming(reinterpret_cast<const char*>(frame), FrameBytes());
    }
    bool Capturing() const { return started_.load(std::memory_order_acquire) && !lost; }

  private:
    // Playback streams share the device's volume; a recording stream keeps
    // its own.
    std::atomic<uint32_t>& VolumeWord() { return input_ ? volume_ : world_->outputVolume; }

    VirtualLoopbackDevices::World* world_;
    bool input_;
    int device_;
    int channels_;
    BufferMover mover_;
    std::atomic<bool> started_{false};
    std::atomic<uint32_t> volume_{FullVolume | (FullVolume << 16)};
};

int16_t ApplyVolume(int16_t sample, uint32_t volume) {
    if (volume == FullVolume) return sample;  // unity stays bit-exact
    return ToSample(sample * static_cast<double>(volume) / FullVolume);
}

// 16-bit PCM at the devices' rate on the device's channels: a stereo device
// takes two, a device of other than two channels from one up to its count.
bool IsBlockFormat(const WaveFormat& f, int deviceChannels, uint32_t rate) {
    const bool channels =
        deviceChannels == 2 ? f.channels == 2 : f.channels >= 1 && f.channels <= deviceChannels;
    return f.formatTag == 1 && channels && f.samplesPerSec == rate && f.bitsPerSample == 16 &&
           f.blockAlign == 2 * f.channels;
}

// The playback device's channels: as many as the most any recording path has.
int OutputChannels(const LoopbackPath (&paths)[VirtualInputDevices]) {
    int channels = 2;
    for (const LoopbackPath& path : paths) channels = std::max(channels, path.channels);
    return std::min(channels, MaxVirtualChannels);
}

void RealTimeClockTick() { VirtualLoopback().AdvanceToRealTime(); }

}  // namespace

VirtualLoopbackDevices::VirtualLoopbackDevices() : world_(new World) {}

VirtualLoopbackDevices::~VirtualLoopbackDevices() {
    StopRealTimeClock();
    delete world_;
}

VirtualLoopbackDevices& VirtualLoopback() {
    static VirtualLoopbackDevices devices;
    return devices;
}

// ---- Device list ----------------------------------------------------------

int VirtualLoopbackDevices::InputDeviceCount() {
    std::lock_guard lock(world_->mutex);
    return world_->inputsPresent;
}

int VirtualLoopbackDevices::OutputDeviceCount() {
    std::lock_guard lock(world_->mutex);
    return world_->outputPresent ? 1 : 0;
}

QStringList VirtualLoopbackDevices::InputDeviceIds() {
    QStringList ids;
    for (int d = 0; d < InputDeviceCount(); ++d) ids << QStringLiteral("virtual-in-%1").arg(d + 1);
    return ids;
}

QStringList VirtualLoopbackDevices::OutputDeviceIds() {
    return OutputDeviceCount() > 0 ? QStringList{QStringLiteral("virtual-out")} : QStringList{};
}

DeviceCaps VirtualLoopbackDevices::InputDeviceCaps(int device) {
    std::lock_guard lock(world_->mutex);
    if (device < 0 || device >= world_->inputsPresent) return {};
    return {QStringLiteral("Virtual Loopback Recording %1").arg(device + 1),
            world_->InputFormats(device)};
}

DeviceCaps VirtualLoopbackDevices::OutputDeviceCaps(int device) {
    std::lock_guard lock(world_->mutex);
    if (device != 0 || !world_->outputPresent) return {};
    return {QStringLiteral("Virtual Loopback Playback"), StereoFormatBit(world_->rate)};
}

int VirtualLoopbackDevices::OpenInput(int device, const WaveFormat& format,
                                      std::unique_ptr<WaveStream>* stream) {
    std::lock_guard lock(world_->mutex);
    if (const int code = std::exchange(world_->failNextOpen, WaveOk)) return code;
    if (device < 0 || device >= world_->inputsPresent) return WaveErrorBadDevice;
    if (!(world_->InputFormats(device) & StereoFormatBit(world_->rate)) ||
        !IsBlockFormat(format, world_->paths[device].channels, world_->rate))
        return WaveErrorBadFormat;
    auto opened = std::make_unique<VirtualStream>(world_, true, device, format.channels);
    opened->path.Reset(world_->paths[device], world_->rate);
    world_->streams.push_back(opened.get());
    *stream = std::move(opened);
    return WaveOk;
}

int VirtualLoopbackDevices::OpenOutput(int device, const WaveFormat& format,
                                       std::unique_ptr<WaveStream>* stream) {
    std::lock_guard lock(world_->mutex);
    if (const int code = std::exchange(world_->failNextOpen, WaveOk)) return code;
    if ((device != 0 && device != DefaultWaveDevice) || !world_->outputPresent)
        return WaveErrorBadDevice;
    if (!IsBlockFormat(format, OutputChannels(world_->paths), world_->rate))
        return WaveErrorBadFormat;
    for (VirtualStream* open : world_->streams)
        if (!open->input() && !open->lost) return WaveErrorBusy;
    auto opened = std::make_unique<VirtualStream>(world_, false, 0, format.channels);
    world_->streams.push_back(opened.get());
    *stream = std::move(opened);
    return WaveOk;
}

// ---- Test knobs -------------------------------------------------------------

void VirtualLoopbackDevices::SetPath(int device, const LoopbackPath& path) {
    if (device < 0 || device >= VirtualInputDevices) return;
    std::lock_guard lock(world_->mutex);
    world_->paths[device] = path;
    for (VirtualStream* open : world_->streams)
        if (open->input() && open->device() == device) open->path.Reset(path, world_->rate);
}

LoopbackPath VirtualLoopbackDevices::Path(int device) {
    if (device < 0 || device >= VirtualInputDevices) return {};
    std::lock_guard lock(world_->mutex);
    return world_->paths[device];
}

int64_t VirtualLoopbackDevices::Now() {
    std::lock_guard lock(world_->mutex);
    return world_->history.Written();
}

void VirtualLoopbackDevices::PlayedFrames(int64_t first, int count, int16_t* out) {
    std::lock_guard lock(world_->mutex);
    for (int k = 0; k < count; ++k) {
        out[2 * k] = world_->history.At(0, first + k);
        out[2 * k + 1] = world_->history.At(1, first + k);
    }
}

void VirtualLoopbackDevices::SetDevicesPresent(int inputs, bool output) {
    std::lock_guard lock(world_->mutex);
    world_->inputsPresent = std::clamp(inputs, 0, VirtualInputDevices);
    world_->outputPresent = output;
    for (VirtualStream* open : world_->streams) {
        if (open->input() ? open->device() >= world_->inputsPresent : !output) open->lost = true;
    }
}

void VirtualLoopbackDevices::SetInputFormats(int device, uint32_t formats) {
    if (device < 0 || device >= VirtualInputDevices) return;
    std::lock_guard lock(world_->mutex);
    world_->formats[device] = formats;
    world_->formatsSet[device] = true;
}

uint32_t VirtualLoopbackDevices::FixedRate() {
    std::lock_guard lock(world_->mutex);
    return world_->rate;
}

void VirtualLoopbackDevices::SetRate(uint32_t rate) {
    if (rate == 0) return;
    std::lock_guard lock(world_->mutex);
    if (rate == world_->rate) return;
    world_->rate = rate;
    // The real-time clock counts frames from its start at one rate.
    world_->clockStart = std::chrono::steady_clock::now();
    world_->clockFramesDone = 0;
}

DeviceFormat VirtualLoopbackDevices::InputDeviceFormat(int device) {
    std::lock_guard lock(world_->mutex);
    DeviceFormat f;
    if (device >= 0 && device < world_->inputsPresent)
        f.channels = static_cast<uint16_t>(world_->paths[device].channels);
    return f;
}

DeviceFormat VirtualLoopbackDevices::OutputDeviceFormat(int device) {
    std::lock_guard lock(world_->mutex);
    DeviceFormat f;
    if ((device == 0 || device == DefaultWaveDevice) && world_->outputPresent)
        f.channels = static_cast<uint16_t>(OutputChannels(world_->paths));
    return f;
}

void VirtualLoopbackDevices::FailNextOpen(int code) {
    std::lock_guard lock(world_->mutex);
    world_->failNextOpen = code;
}

void VirtualLoopbackDevices::Restore() {
    StopRealTimeClock();
    std::lock_guard lock(world_->mutex);
    world_->history.Clear();
    for (int d = 0; d < VirtualInputDevices; ++d) {
        world_->paths[d] = LoopbackPath{};
        world_->formats[d] = 0;
        world_->formatsSet[d] = false;
    }
    world_->rate = StartRate;
    world_->inputsPresent = VirtualInputDevices;
    world_->outputPresent = true;
    world_->failNextOpen = WaveOk;
    world_->outputVolume.store(FullVolume | (FullVolume << 16), std::memory_order_relaxed);
}

// ---- The clock --------------------------------------------------------------

void VirtualLoopbackDevices::Advance(int64_t frames) {
    std::lock_guard lock(world_->mutex);
    World& w = *world_;
    VirtualStream* output = nullptr;
    for (VirtualStream* open : w.streams)
        if (!open->input() && !open->lost) {
            output = open;
            break;
        }
    const uint32_t volume = output ? output->Volume() : 0;
    const int played = output ? output->channels() : 2;

    while (frames > 0) {
        const int chunk = static_cast<int>(std::min<int64_t>(frames, ClockChunkFrames));
        const int64_t first = w.history.Written();
        // Play: the queued buffers, silence when none. The volume's left
        // word sets the even channels, its right word the odd ones.
        for (int k = 0; k < chunk; ++k) {
            int16_t frame[MaxVirtualChannels] = {};
            if (output && output->NextPlayedFrame(frame))
                for (int c = 0; c < played; ++c)
                    frame[c] =
                        ApplyVolume(frame[c], c % 2 == 0 ? volume & FullVolume : volume >> 16);
            w.history.Put(frame, played);
        }
        // Capture the same frames through each recording stream's path.
        for (VirtualStream* open : w.streams) {
            if (!open->input() || !open->Capturing()) continue;
            if (open->path.Channels() != 2) {
                for (int k = 0; k < chunk; ++k) {
                    int16_t frame[MaxVirtualChannels];
                    open->path.FrameChannels(w.history, first + k, frame, open->channels());
                    open->CaptureFrame(frame);
                }
                continue;
            }
            for (int k = 0; k < chunk; ++k) {
                int16_t frame[2];
                open->path.Frame(w.history, first + k, frame);
                if (!open->path.Lost(first + k))
                    open->path.Deliver(frame, [open](const int16_t* f) { open->CaptureFrame(f); });
            }
        }
        frames -= chunk;
    }
}

void VirtualLoopbackDevices::StartRealTimeClock() {
    {
        std::lock_guard lock(world_->mutex);
        if (world_->clock.Running()) return;
        world_->clockStart = std::chrono::steady_clock::now();
        world_->clockFramesDone = 0;
    }
    world_->clock.Start(&RealTimeClockTick, RealTimeClockPeriod);
}

void VirtualLoopbackDevices::StopRealTimeClock() { world_->clock.Stop(); }

bool VirtualLoopbackDevices::RealTimeClockRunning() { return world_->clock.Running(); }

void VirtualLoopbackDevices::AdvanceToRealTime() {
    int64_t due = 0;
    {
        std::lock_guard lock(world_->mutex);
        const auto elapsed = std::chrono::steady_clock::now() - world_->clockStart;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
        const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - seconds);
        const int64_t rate = world_->rate;
        const int64_t target = seconds.count() * rate + rest.count() * rate / 1'000'000'000;
        due = target - world_->clockFramesDone;
        world_->clockFramesDone = target;
    }
    if (due > 0) Advance(due);
}

}  // namespace tonalyx::audio
