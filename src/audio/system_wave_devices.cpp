// System devices over Qt Multimedia. Device numbers are positions in Qt's
// device lists, read afresh on every call. Each open device is a SystemStream
// whose Qt objects live on the audio I/O thread; its Poll moves whatever the
// stream offers (or takes) at each turn, so Qt's own buffers may be smaller
// than a block.
#include "system_wave_devices.h"

#include "audio_io_thread.h"
#include "buffer_mover.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QHash>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

namespace {

constexpr double FullVolume = 65535.0;  // per channel, 1.0
// Qt's stream buffers of the live streams (a report asks for longer ones).
// Capture: the server hands over at most 20 ms at a time (Qt's buffer size
// is PulseAudio's fragment size, which also sets the latency the stream asks
// of the device), read on the next 20 ms turn: at most 40 ms between the
// device and the analysis on top of the device's own latency.
constexpr int CaptureFragmentMs = 20;
// Playback: the stream's target length is 200 ms, both queued generator
// blocks, so a late turn or pump tick does not leave it dry. Qt asks the
// server to adjust the latency, which splits the target between the sink and
// the stream: the stream holds 120 ms of it. Now and then the server takes
// 100 ms at once, and the refill, made on the I/O thread's next 20 ms turn,
// can come too late: a short silence in the sound played (README). Not more:
// the sound would come later than the sine sweep's half-second points allow
// (at 400 ms, which played without a break, the sweep on the test loop took
// over 200 s instead of 141).
constexpr int PlaybackBufferMs = 200;
// Playback gaps (see WatchPlaybackLag): a rise of the lag by more than this is a
// gap in the sound. The lag's noise (the server's latency estimate) stays
// within 5 ms on a loaded machine.
constexpr double GapThresholdUs = 15000.0;
// How fast the lag may rise without being a gap: far above the drift of any
// sound card's clock against the system's (a few hundred ppm at most).
constexpr double LagDriftAllowance = 0.002;
// After the stream first reports a position the lag settles for this long
// (the server's first latency figures) before rises count as gaps.
constexpr double LagSettleUs = 300000.0;
// How long a stopped sink lives on before it is deleted (see ~SystemStream).
constexpr std::chrono::milliseconds SinkDeleteGrace{3000};
constexpr qsizetype ReadChunkBytes = 8820;  // capture read size: 50 ms, a turn's worth and more

// PCM (tag 1) of 8, 16 or 32 bits and IEEE float (tag 3) of 32 bits; any
// other format gives an invalid Qt format, which no device takes.
QAudioFormat ToQtFormat(const WaveFormat& format) {
    constexpr uint16_t Pcm = 1, IeeeFloat = 3;
    QAudioFormat qt;
    qt.setSampleRate(static_cast<int>(format.samplesPerSec));
    qt.setChannelCount(format.channels);
    if (format.formatTag == Pcm && format.bitsPerSample == 8)
        qt.setSampleFormat(QAudioFormat::UInt8);
    else if (format.formatTag == Pcm && format.bitsPerSample == 16)
        qt.setSampleFormat(QAudioFormat::Int16);
    else if (format.formatTag == Pcm && format.bitsPerSample == 32)
        qt.setSampleFormat(QAudioFormat::Int32);
    else if (format.formatTag == IeeeFloat && format.bitsPerSample == 32)
        qt.setSampleFormat(QAudioFormat::Float);
    else
        return {};
    return qt;
}

// Bytes of `ms` of sound in `format`, whole frames.
qsizetype BufferBytes(const WaveFormat& format, int ms) {
    return static_cast<qsizetype>(format.samplesPerSec) * ms / 1000 * format.blockAlign;
}

QAudioFormat BlockFormat() {
    WaveFormat format;
    return ToQtFormat(format);
}

DeviceCaps CapsOf(const QList<QAudioDevice>& devices, int device) {
    if (device < 0 || device >= devices.size()) return {};
    const QAudioDevice& info = devices[device];
    return {info.description(), info.isFormatSupported(BlockFormat()) ? FormatStereo16At44100 : 0u};
}

// Qt's device lists with the system's default device moved to the front, so
// that device 0 is the default and the other numbers keep their order.
QList<QAudioDevice> Inputs() {
    return DefaultFirst(QMediaDevices::audioInputs(), QMediaDevices::defaultAudioInput());
}
QList<QAudioDevice> Outputs() {
    return DefaultFirst(QMediaDevices::audioOutputs(), QMediaDevices::defaultAudioOutput());
}

// The last volume set on each playback device (by device id), kept across
// close and reopen as a system mixer keeps it: a new Qt stream would start
// at full volume. I/O thread only.
QHash<QByteArray, double>& KeptVolumes() {
    static QHash<QByteArray, double> volumes;
    return volumes;
}

bool BrokenError(QAudio::Error error) {
    return error == QAudio::OpenError || error == QAudio::IOError || error == QAudio::FatalError;
}

class SystemStream : public WaveStream, public PolledStream {
  public:
    // I/O thread. `deviceId` names the device the stream is on: a playback
    // stream starts with its kept volume and updates it, and either kind
    // counts as broken when its device leaves the system's list.
    SystemStream(QAudioSource* source, QAudioSink* sink, const QByteArray& deviceId,
                 qsizetype bufferBytes, const WaveFormat& format)
        : source_(source),
          sink_(sink),
          deviceId_(deviceId),
          bufferBytes_(bufferBytes),
          frameBytes_(std::max<uint32_t>(format.blockAlign, 1)) {
        // The backlog holds the same time in any format as in the block format.
        if (source_)
            mover_.EnableCaptureBacklog(static_cast<uint32_t>(
                uint64_t{CaptureBacklogBytes} * format.avgBytesPerSec / WaveFormat{}.avgBytesPerSec));
        AudioIoThread::Instance().Add(this);
    }

    ~SystemStream() override {
        AudioIoThread::Instance().Run([this] {
            AudioIoThread::Instance().Remove(this);
            delete source_;
            // Qt's PulseAudio sink drains its stream as it stops and may call
            // back into the sink object from the audio server's thread once
            // the drain ends: as late as the sound it still held lasts (up to
            // a second for the report's streams). Deleting it at once let that
            // call land on a deleted object; it goes after a grace period.
            if (sink_) {
                QAudioSink* sink = sink_;
                QTimer::singleShot(SinkDeleteGrace, [sink] { delete sink; });
            }
        });
    }

    // I/O thread: starts the Qt stream; false when it failed.
    bool Open() {
        if (source_) {
            source_->setBufferSize(bufferBytes_);
            io_ = source_->start();
            return io_ && !BrokenError(source_->error());
        }
        sink_->setBufferSize(bufferBytes_);
        const auto kept = KeptVolumes().constFind(deviceId_);
        if (kept != KeptVolumes().cend()) sink_->setVolume(*kept);
        io_ = sink_->start();
        openedAt_ = std::chrono::steady_clock::now();
        return io_ && !BrokenError(sink_->error());
    }

    int Queue(WaveBufferHeader* header) override {
        return mover_.queue.Push(header) ? WaveOk : WaveErrorQueueFull;
    }
    void Start() override { capturing_.store(true, std::memory_order_release); }
    uint64_t LostFrames() override { return mover_.LostBytes() / frameBytes_; }
    uint64_t Underruns() override { return underruns_.load(std::memory_order_relaxed); }

    void Reset() override {
        AudioIoThread::Instance().Run([this] {
            capturing_.store(false, std::memory_order_relaxed);
            if (source_) source_->stop();
            if (sink_) sink_->stop();
            io_ = nullptr;
            mover_.ReturnAll();
        });
    }

    uint32_t Volume() override {
        double volume = 0.0;
        AudioIoThread::Instance().Run(
            [&] { volume = sink_ ? sink_->volume() : source_->volume(); });
        const auto word =
            static_cast<uint32_t>(std::nearbyint(std::clamp(volume, 0.0, 1.0) * FullVolume));
        return word | (word << 16);
    }

    void SetVolume(uint32_t leftAndRight) override {
        // One volume per stream: the louder of the two channels.
        const uint32_t word = std::max(leftAndRight & 0xFFFF, leftAndRight >> 16);
        const double volume = word / FullVolume;
        AudioIoThread::Instance().Run([&] {
            if (sink_) {
                sink_->setVolume(volume);
                KeptVolumes().insert(deviceId_, volume);
            }
            if (source_) source_->setVolume(volume);
        });
    }

    bool Broken() override { return broken_.load(std::memory_order_acquire); }

    // I/O thread, every turn. A stream whose device or server went away stops
    // here and says so (Broken): its buffers no longer fill or finish until
    // it is closed.
    void Poll() override {
        if (!io_ || broken_.load(std::memory_order_relaxed)) return;
        const QAudio::Error error = source_ ? source_->error() : sink_->error();
        const QAudio::State state = source_ ? source_->state() : sink_->state();
        if (BrokenError(error) || state == QAudio::StoppedState || !DeviceListed()) {
            broken_.store(true, std::memory_order_release);
            return;
        }
        if (source_)
            PollCapture();
        else
            PollPlayback();
    }

  private:
    // Whether the device is still in the system's list. Looked at on every
    // turn: a device unloaded and loaded again within a moment is missing
    // only briefly, while the server moves the stream to another device for
    // good.
    bool DeviceListed() const {
        const QList<QAudioDevice> devices =
            source_ ? QMediaDevices::audioInputs() : QMediaDevices::audioOutputs();
        for (const QAudioDevice& device : devices)
            if (device.id() == deviceId_) return true;
        return false;
    }

    // What arrives goes into the queued buffers, or into the backlog while
    // none is queued (the pump is held up); before the start it is dropped.
    void PollCapture() {
        const bool capturing = capturing_.load(std::memory_order_acquire);
        if (capturing) mover_.DrainBacklog();
        for (;;) {
            const qint64 got = io_->read(chunk_, ReadChunkBytes);
            if (got <= 0) return;
            if (capturing) mover_.CaptureIncoming(chunk_, static_cast<uint32_t>(got));
        }
    }

    // Looks for a gap in the sound played (WatchPlaybackLag), then writes
    // whatever the stream has room for: the server grants room in pieces of
    // 20 ms or more, so a turn writes one piece (two where it spans two
    // buffers) or none, and the stream's buffer stays nearly full. A gap is
    // counted as an underrun once more sound follows it: the end of the
    // sound, with nothing more to play, is not one.
    void PollPlayback() {
        WatchPlaybackLag();
        for (;;) {
            uint32_t pending = 0;
            const char* data = mover_.PlaybackData(&pending);
            if (!data) return;
            const qsizetype room = sink_->bytesFree();
            if (room <= 0) return;
            const qint64 put = io_->write(data, std::min<qint64>(room, pending));
            if (put <= 0) return;
            mover_.PlaybackConsume(static_cast<uint32_t>(put));
            if (gapPending_) {
                gapPending_ = false;
                underruns_.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }

    // The playback lag: the time since the stream was opened less the time
    // of sound the server has played. While the sound flows it stays put, up
    // to the clocks' drift and the noise of the server's latency figure; when
    // the server runs out of sound it goes on playing silence and the lag
    // grows by the length of the gap. (Qt's sink does not report an underrun
    // of a stream written to as this one is: it answers the server's
    // underflow notice with a drain and stays active.)
    void WatchPlaybackLag() {
        const qint64 played = sink_->processedUSecs();
        if (played <= 0) return;  // not playing yet
        const double now = std::chrono::duration<double, std::micro>(
                               std::chrono::steady_clock::now() - openedAt_)
                               .count();
        const double lag = now - static_cast<double>(played);
        if (firstPlayedAt_ < 0.0) firstPlayedAt_ = now;
        if (now - firstPlayedAt_ <= LagSettleUs) {
            baseLag_ = lag;
        } else if (lag > baseLag_ + GapThresholdUs) {
            gapPending_ = true;
            baseLag_ = lag;
        } else {
            // Follows the lag down at once and up only as fast as clocks drift.
            baseLag_ = std::min(lag, baseLag_ + LagDriftAllowance * (now - lastLagAt_));
        }
        lastLagAt_ = now;
    }

    QAudioSource* source_;
    QAudioSink* sink_;
    QByteArray deviceId_;
    qsizetype bufferBytes_;
    uint32_t frameBytes_;
    QIODevice* io_ = nullptr;  // I/O thread only
    // Playback lag (WatchPlaybackLag), I/O thread only; times in microseconds
    // since openedAt_.
    std::chrono::steady_clock::time_point openedAt_;
    double firstPlayedAt_ = -1.0;
    double lastLagAt_ = 0.0;
    double baseLag_ = 0.0;
    bool gapPending_ = false;
    std::atomic<uint64_t> underruns_{0};
    BufferMover mover_;
    std::atomic<bool> capturing_{false};
    std::atomic<bool> broken_{false};
    char chunk_[ReadChunkBytes];
};

QStringList IdsOf(const QList<QAudioDevice>& devices) {
    QStringList ids;
    for (const QAudioDevice& device : devices) ids << QString::fromUtf8(device.id());
    return ids;
}

template <typename MakeStream>
int OpenOn(const QAudioDevice& device, const WaveFormat& format, MakeStream make,
           std::unique_ptr<WaveStream>* stream) {
    if (device.isNull()) return WaveErrorBadDevice;
    const QAudioFormat qt = ToQtFormat(format);
    if (!qt.isValid() || !device.isFormatSupported(qt)) return WaveErrorBadFormat;
    auto opened = make(device, qt);
    if (!opened->Open()) return WaveErrorGeneric;  // destroying it closes it
    *stream = std::move(opened);
    return WaveOk;
}

}  // namespace

SystemWaveDevices& SystemDevices() {
    static SystemWaveDevices devices;
    return devices;
}

int SystemWaveDevices::InputDeviceCount() {
    int count = 0;
    AudioIoThread::Instance().Run([&] { count = static_cast<int>(Inputs().size()); });
    return count;
}

int SystemWaveDevices::OutputDeviceCount() {
    int count = 0;
    AudioIoThread::Instance().Run([&] { count = static_cast<int>(Outputs().size()); });
    return count;
}

QStringList SystemWaveDevices::InputDeviceIds() {
    QStringList ids;
    AudioIoThread::Instance().Run([&] { ids = IdsOf(Inputs()); });
    return ids;
}

QStringList SystemWaveDevices::OutputDeviceIds() {
    QStringList ids;
    AudioIoThread::Instance().Run([&] { ids = IdsOf(Outputs()); });
    return ids;
}

DeviceCaps SystemWaveDevices::InputDeviceCaps(int device) {
    DeviceCaps caps;
    AudioIoThread::Instance().Run([&] { caps = CapsOf(Inputs(), device); });
    return caps;
}

DeviceCaps SystemWaveDevices::OutputDeviceCaps(int device) {
    DeviceCaps caps;
    AudioIoThread::Instance().Run([&] { caps = CapsOf(Outputs(), device); });
    return caps;
}

namespace {
// Position of `chosen` in `devices`, -1 when it is not listed.
int IndexOf(const QList<QAudioDevice>& devices, const QAudioDevice& chosen) {
    if (chosen.isNull()) return -1;
    for (int i = 0; i < devices.size(); ++i)
        if (devices[i].id() == chosen.id()) return i;
    return -1;
}
}  // namespace

int SystemWaveDevices::DefaultInputDevice() {
    int index = -1;
    AudioIoThread::Instance().Run(
        [&] { index = IndexOf(Inputs(), QMediaDevices::defaultAudioInput()); });
    return index;
}

int SystemWaveDevices::DefaultOutputDevice() {
    int index = -1;
    AudioIoThread::Instance().Run(
        [&] { index = IndexOf(Outputs(), QMediaDevices::defaultAudioOutput()); });
    return index;
}

int SystemWaveDevices::OpenInput(int device, const WaveFormat& format,
                                 std::unique_ptr<WaveStream>* stream) {
    return OpenInputBuffered(device, format, CaptureFragmentMs, stream);
}

int SystemWaveDevices::OpenOutput(int device, const WaveFormat& format,
                                  std::unique_ptr<WaveStream>* stream) {
    return OpenOutputBuffered(device, format, PlaybackBufferMs, stream);
}

int SystemWaveDevices::OpenInputBuffered(int device, const WaveFormat& format, int bufferMs,
                                         std::unique_ptr<WaveStream>* stream) {
    const qsizetype bytes = BufferBytes(format, bufferMs);
    int result = WaveErrorBadDevice;
    AudioIoThread::Instance().Run([&] {
        const QList<QAudioDevice> devices = Inputs();
        if (device < 0 || device >= devices.size()) return;
        result = OpenOn(
            devices[device], format,
            [bytes, format](const QAudioDevice& d, const QAudioFormat& f) {
                return std::make_unique<SystemStream>(new QAudioSource(d, f), nullptr, d.id(),
                                                      bytes, format);
            },
            stream);
    });
    return result;
}

int SystemWaveDevices::OpenOutputBuffered(int device, const WaveFormat& format, int bufferMs,
                                          std::unique_ptr<WaveStream>* stream) {
    const qsizetype bytes = BufferBytes(format, bufferMs);
    int result = WaveErrorBadDevice;
    AudioIoThread::Instance().Run([&] {
        QAudioDevice chosen;
        if (device == DefaultWaveDevice) {
            chosen = QMediaDevices::defaultAudioOutput();
        } else {
            const QList<QAudioDevice> devices = Outputs();
            if (device < 0 || device >= devices.size()) return;
            chosen = devices[device];
        }
        result = OpenOn(
            chosen, format,
            [bytes, format](const QAudioDevice& d, const QAudioFormat& f) {
                return std::make_unique<SystemStream>(nullptr, new QAudioSink(d, f), d.id(), bytes,
                                                      format);
            },
            stream);
    });
    return result;
}
