// The full-duplex run: queued playback and capture buffers, refilled and
// drained until the whole capture is in.
#include "report/duplex_run.h"

#include "audio/path_notes.h"
#include "measurements/measurement_driver.h"

#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace tonalyx::audio;

namespace tonalyx::report {

namespace {

constexpr int QueuedBuffers = 8;  // per direction: 0.8 s of slack
// The audio system's own buffer per stream: nobody waits for a quick response
// here, and an audio server held up by a busy computer for longer than its
// buffer lasts puts a gap into the sound. Two seconds of playback wait in the
// server, so a run rides out a machine that holds this program up that long.
constexpr int StreamBufferMs = 2000;
constexpr std::chrono::seconds SilentDeviceLimit{3};

// Bytes of one sample on the devices. 24-bit sound travels in 32-bit
// containers (the audio system has no packed 24-bit streams): the sample in
// the upper three bytes, the lowest byte zero on the way out and dropped on
// the way in.
int BytesPerSample(SampleFormat f) { return f == SampleFormat::S16 ? 2 : 4; }

WaveFormat MakeFormat(int rate, SampleFormat f, int channels) {
    WaveFormat w;
    w.formatTag = f == SampleFormat::F32 ? 3 : 1;
    w.channels = static_cast<uint16_t>(channels);
    w.samplesPerSec = static_cast<uint32_t>(rate);
    w.bitsPerSample = static_cast<uint16_t>(8 * BytesPerSample(f));
    w.blockAlign = static_cast<uint16_t>(channels * BytesPerSample(f));
    w.avgBytesPerSec = w.samplesPerSec * w.blockAlign;
    return w;
}

void PutSample(char* at, double v, SampleFormat f) {
    const double q = QuantizeSample(v, f);
    switch (f) {
        case SampleFormat::S16:
            qToLittleEndian<int16_t>(static_cast<int16_t>(std::lround(q * 32768.0)), at);
            break;
        case SampleFormat::S24: {
            const auto s = static_cast<int32_t>(std::lround(q * 8388608.0));
            qToLittleEndian<uint32_t>(static_cast<uint32_t>(s) << 8, at);
            break;
        }
        case SampleFormat::F32:
            qToLittleEndian<float>(static_cast<float>(q), at);
            break;
    }
}

double GetSample(const char* at, SampleFormat f) {
    switch (f) {
        case SampleFormat::S16:
            return qFromLittleEndian<int16_t>(at) / 32768.0;
        case SampleFormat::S24:
            // Arithmetic shift: the upper three bytes, sign kept.
            return (qFromLittleEndian<int32_t>(at) >> 8) / 8388608.0;
        case SampleFormat::F32:
            return qFromLittleEndian<float>(at);
    }
    return 0.0;
}

// ", 4 channels" where the run opens other than two.
QString ChannelsText(const DuplexSettings& settings) {
    return settings.deviceChannels == 2
               ? QString()
               : QStringLiteral(", %1 channels").arg(settings.deviceChannels);
}

}  // namespace

void AlignToFirstPlayed(DuplexResult* result, double startGapMs) {
    std::vector<std::vector<double>*> recorded{&result->capture.left, &result->capture.right};
    for (std::vector<double>& channel : result->channels.channels) recorded.push_back(&channel);
    const int rate = result->capture.left.empty() ? result->channels.rate : result->capture.rate;
    const long long shift = std::llround(startGapMs * rate / 1000.0);
    for (std::vector<double>* c : recorded) {
        if (c->empty()) continue;
        if (shift >= 0) {
            const auto cut = static_cast<std::ptrdiff_t>(std::min<size_t>(shift, c->size()));
            c->erase(c->begin(), c->begin() + cut);
        } else {
            // Captured after the first frame was played: the time before the
            // capture started was not recorded and stays silent.
            c->insert(c->begin(), static_cast<size_t>(-shift), 0.0);
        }
    }
    result->clockTied = true;
    result->startGapMs = startGapMs;
}

long long CaptureFrames(long long sequenceFrames, int rate) {
    return static_cast<long long>(std::ceil(sequenceFrames * 1.1)) + rate / 2;
}

int ProbeDuplexFormat(WaveDeviceLayer& layer, const DuplexSettings& settings, int rate,
                      QString* refusal) {
    const WaveFormat wave = MakeFormat(rate, settings.format, settings.deviceChannels);
    const QString what =
        QStringLiteral("%1 Hz %2").arg(rate).arg(SampleFormatName(settings.format));
    auto say = [&](const char* device, int code) {
        // The layer's own words where it has more to say than the code.
        const QString detail = layer.OpenErrorText(code);
        const bool plain = code == WaveErrorBadFormat && detail == WaveErrorText(code);
        *refusal = QStringLiteral("the %1 device does not take %2%3")
                       .arg(QLatin1String(device), what,
                            plain ? QString() : QStringLiteral(": ") + detail);
        return code;
    };
    std::unique_ptr<WaveStream> stream;
    if (const int code =
            layer.OpenOutputBuffered(settings.outputDevice, wave, StreamBufferMs, &stream))
        return say("playback", code);
    stream->Reset();
    stream.reset();
    if (const int code =
            layer.OpenInputBuffered(settings.inputDevice, wave, StreamBufferMs, &stream))
        return say("recording", code);
    stream->Reset();
    return WaveOk;
}

DuplexResult RunDuplex(WaveDeviceLayer& layer, const DuplexSettings& settings,
                       const StereoSignal& sequence, const DuplexHooks& hooks) {
    ChannelSignal both;
    both.rate = sequence.rate;
    both.channels = {sequence.left, sequence.right};
    DuplexResult result = RunDuplexChannels(layer, settings, both, hooks);
    result.capture.rate = sequence.rate;
    if (result.channels.channels.size() == 2) {
        result.capture.left = std::move(result.channels.channels[0]);
        result.capture.right = std::move(result.channels.channels[1]);
    }
    result.channels = {};
    return result;
}

DuplexRun::DuplexRun(WaveDeviceLayer& layer, const DuplexSettings& settings,
                     const ChannelSignal& sequence, std::function<void(double)> progress)
    : layer_(layer), settings_(settings), sequence_(sequence), progress_(std::move(progress)) {}

DuplexRun::~DuplexRun() {
    if (input_) input_->Reset();
    if (output_) output_->Reset();
}

// Makes a buffer's header ready to be queued again.
void DuplexRun::Clear(Buffer& b) const {
    b.header.data = reinterpret_cast<int16_t*>(b.bytes.data());
    b.header.bufferLength = blockBytes_;
    b.header.bytesRecorded.store(0, std::memory_order_relaxed);
    b.header.flags.store(0, std::memory_order_relaxed);
}

// Puts the next block of the sequence (silence after its end) into a buffer.
// The device channels no route names stay silent: the buffers start zeroed
// and only routed samples are written.
void DuplexRun::Fill(Buffer& b) {
    const SampleFormat format = settings_.format;
    for (long long k = 0; k < blockFrames_; ++k, ++played_) {
        const size_t n = static_cast<size_t>(played_);
        const bool in = n < sequenceFrames_;
        char* at = b.bytes.data() + k * wave_.blockAlign;
        for (size_t c = 0; c < routed_; ++c)
            PutSample(at + settings_.route[c] * BytesPerSample(format),
                      in ? sequence_.channels[c][n] : 0.0, format);
    }
    Clear(b);
}

void DuplexRun::Start(int64_t) {
    const int rate = sequence_.rate;
    const SampleFormat format = settings_.format;
    wave_ = MakeFormat(rate, format, settings_.deviceChannels);
    blockFrames_ = rate / 10;
    blockBytes_ = static_cast<uint32_t>(blockFrames_ * wave_.blockAlign);
    sequenceFrames_ = static_cast<size_t>(sequence_.Frames());
    total_ = CaptureFrames(static_cast<long long>(sequenceFrames_), rate);
    routed_ = std::min(settings_.route.size(), sequence_.channels.size());
    for (size_t c = 0; c < routed_; ++c)
        if (settings_.route[c] < 0 || settings_.route[c] >= settings_.deviceChannels) {
            result_.failure = QStringLiteral("Channel %1 is not among the %2 channels opened.")
                                  .arg(settings_.route[c] + 1)
                                  .arg(settings_.deviceChannels);
            finished_ = true;
            return;
        }

    // The layer's own text for a refused format names the live panels'
    // format; here the format asked for is named in the message's start.
    auto openError = [this](int code) {
        const QString detail = layer_.OpenErrorText(code);
        return code == WaveErrorBadFormat && detail == WaveErrorText(code)
                   ? QStringLiteral("The audio device does not take it.")
                   : detail;
    };
    if (const int code =
            layer_.OpenOutputBuffered(settings_.outputDevice, wave_, StreamBufferMs, &output_)) {
        result_.failure =
            QStringLiteral("The playback device could not be opened for %1 Hz %2%3: %4")
                .arg(rate)
                .arg(SampleFormatName(format), ChannelsText(settings_), openError(code));
        finished_ = true;
        return;
    }
    if (const int code =
            layer_.OpenInputBuffered(settings_.inputDevice, wave_, StreamBufferMs, &input_)) {
        output_->Reset();
        output_.reset();
        result_.failure =
            QStringLiteral("The recording device could not be opened for %1 Hz %2%3: %4")
                .arg(rate)
                .arg(SampleFormatName(format), ChannelsText(settings_), openError(code));
        finished_ = true;
        return;
    }

    play_ = std::vector<Buffer>(QueuedBuffers);
    record_ = std::vector<Buffer>(QueuedBuffers);
    for (Buffer& b : play_) b.bytes.assign(blockBytes_, 0);
    for (Buffer& b : record_) b.bytes.assign(blockBytes_, 0);
    result_.channels.rate = rate;
    result_.channels.channels.assign(routed_, {});
    for (std::vector<double>& channel : result_.channels.channels)
        channel.reserve(static_cast<size_t>(total_));

    // This run's thread alone queues its streams' buffers: one producer per
    // stream, as their hand-over wants (buffer_queue.h), so no lock.
    for (Buffer& b : record_) {
        Clear(b);
        input_->Queue(&b.header);
    }
    input_->Start();
    startedAt_ = std::chrono::steady_clock::now();
    // Where the recording's first piece can come late, the playback starts
    // only once the recording holds sound, so that the capture surely begins
    // before the first played frame: a capture begun after the playback
    // would lack the sequence's lead-in (and, later still, its first marker).
    if (!input_->FirstCaptureMayLag() ||
        record_[0].header.bytesRecorded.load(std::memory_order_acquire) != 0)
        StartPlayback();
}

void DuplexRun::StartPlayback() {
    for (Buffer& b : play_) {
        Fill(b);
        output_->Queue(&b.header);
    }
    playing_ = true;
    lastProgress_ = std::chrono::steady_clock::now();
}

void DuplexRun::Step(const measurements::Tick&) {
    if (finished_) return;
    if (!playing_) {
        // The start waits for the recording's first sound.
        if (input_->Broken() || std::chrono::steady_clock::now() - startedAt_ > SilentDeviceLimit) {
            failure_ = QStringLiteral(
                           "The recording device delivered nothing for %1 s after its start: it "
                           "stopped, or the audio server is not answering. The run is not valid.")
                           .arg(SilentDeviceLimit.count());
            Finish();
        } else if (record_[0].header.bytesRecorded.load(std::memory_order_acquire) != 0) {
            StartPlayback();
        }
        return;
    }
    MoveBuffers();
    if (!failure_.isEmpty() || captured_ >= total_) Finish();
}

void DuplexRun::MoveBuffers() {
    const int rate = sequence_.rate;
    const SampleFormat format = settings_.format;
    if (!tieAsked_ && captured_ >= rate && played_ < total_) {
        tieAsked_ = true;
        tied_ = output_->FirstFrameTime(&firstPlayed_) && input_->FirstFrameTime(&firstCaptured_);
        result_.pathNote = JoinedPathNotes(*output_, *input_);
    }
    // A stream whose device or audio server went away moves nothing more.
    if (input_->Broken() || output_->Broken()) {
        failure_ =
            QStringLiteral(
                "The %1 device went away during the run (it was removed, or the "
                "audio server stopped). The run is not valid.")
                .arg(input_->Broken() ? QStringLiteral("recording") : QStringLiteral("playback"));
        return;
    }
    // Behind the queued buffers the device keeps a backlog, so a late
    // look loses nothing; what neither had room for is counted.
    if (const uint64_t lost = input_->LostFrames()) {
        failure_ = QStringLiteral(
                       "The recording lost a block: %1 frames arrived while all %2 recording "
                       "buffers and the device's backlog were full, so the device had nowhere "
                       "to put the sound. The run is not valid; run it again with less load "
                       "on the computer.")
                       .arg(lost)
                       .arg(QueuedBuffers);
        return;
    }
    if (const uint64_t underruns = output_->Underruns()) {
        failure_ = QStringLiteral(
                       "The playback ran dry: the audio system ran out of sound %1 time(s) "
                       "while more was waiting, so a gap went into the sound. The run is not "
                       "valid; run it again with less load on the computer.")
                       .arg(underruns);
        return;
    }
    // Recording buffers come back in the order they were queued.
    while (captured_ < total_) {
        Buffer& b = record_[nextRecord_];
        if (b.header.bytesRecorded.load(std::memory_order_acquire) != blockBytes_) break;
        for (long long k = 0; k < blockFrames_ && captured_ < total_; ++k, ++captured_) {
            const char* at = b.bytes.data() + k * wave_.blockAlign;
            for (size_t c = 0; c < routed_; ++c)
                result_.channels.channels[c].push_back(
                    GetSample(at + settings_.route[c] * BytesPerSample(format), format));
        }
        Clear(b);
        input_->Queue(&b.header);
        nextRecord_ = (nextRecord_ + 1) % QueuedBuffers;
        lastProgress_ = std::chrono::steady_clock::now();
    }
    int done = 0;
    for (const Buffer& b : play_)
        if (b.header.flags.load(std::memory_order_acquire) & WaveBufferDone) ++done;
    if (done == QueuedBuffers && played_ < total_ && !output_->CountsUnderruns()) {
        failure_ =
            QStringLiteral(
                "The playback ran dry: all %1 playback buffers had been played before the "
                "program "
                "could refill one, so a gap went into the sound. The run is not valid; run it "
                "again with less load on the computer.")
                .arg(QueuedBuffers);
        return;
    }
    while (played_ < total_) {
        Buffer& b = play_[nextPlay_];
        if (!(b.header.flags.load(std::memory_order_acquire) & WaveBufferDone)) break;
        Fill(b);
        output_->Queue(&b.header);
        nextPlay_ = (nextPlay_ + 1) % QueuedBuffers;
    }
    // Counted in real time whatever the driver's wait does: a device that
    // stops delivering ends the run, also when the wait advances a clock
    // of its own.
    if (std::chrono::steady_clock::now() - lastProgress_ > SilentDeviceLimit)
        failure_ = QStringLiteral(
                       "The recording device delivered nothing for %1 s: it stopped, or "
                       "the audio server is not answering. The run is not valid.")
                       .arg(SilentDeviceLimit.count());
    if (progress_) progress_(static_cast<double>(captured_) / total_);
}

void DuplexRun::Stop() {
    if (finished_) return;
    failure_ = QStringLiteral("The run was stopped before the recording was complete.");
    Finish();
}

void DuplexRun::Finish() {
    finished_ = true;
    result_.xruns = std::max(input_->Xruns(), output_->Xruns());
    input_->Reset();
    output_->Reset();
    input_.reset();
    output_.reset();
    if (!failure_.isEmpty()) {
        result_.failure = failure_;
        result_.channels = {};
        return;
    }
    if (tied_) AlignToFirstPlayed(&result_, (firstPlayed_ - firstCaptured_) / 1e6);
    result_.ok = true;
}

DuplexResult RunDuplexChannels(WaveDeviceLayer& layer, const DuplexSettings& settings,
                               const ChannelSignal& sequence, const DuplexHooks& hooks) {
    DuplexRun run(layer, settings, sequence, hooks.progress);
    measurements::MeasurementDriver driver;
    driver.Run(run, measurements::SteadyClockMs());
    DriveUntilFinished(driver, hooks.wait, hooks.cancel);
    return run.TakeResult();
}

}  // namespace tonalyx::report
