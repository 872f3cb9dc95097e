// The full-duplex run: queued playback and capture buffers, refilled and
// drained until the whole capture is in.
#include "report/duplex_run.h"

#include "audio/path_notes.h"

#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace tonalyx::report {

namespace {

constexpr int QueuedBuffers = 8;  // per direction: 0.8 s of slack
// The audio system's own buffer per stream: nobody waits for a quick response
// here, and an audio server held up by a busy computer for longer than its
// buffer lasts puts a gap into the sound. Two seconds of playback wait in the
// server, so a run rides out a machine that holds this program up that long.
constexpr int StreamBufferMs = 2000;
constexpr std::chrono::milliseconds PollPeriod{5};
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

struct Buffer {
    std::vector<char> bytes;
    WaveBufferHeader header;
};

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

DuplexResult RunDuplexChannels(WaveDeviceLayer& layer, const DuplexSettings& settings,
                               const ChannelSignal& sequence, const DuplexHooks& hooks) {
    DuplexResult result;
    const int rate = sequence.rate;
    const SampleFormat format = settings.format;
    const WaveFormat wave = MakeFormat(rate, format, settings.deviceChannels);
    const long long blockFrames = rate / 10;
    const uint32_t blockBytes = static_cast<uint32_t>(blockFrames * wave.blockAlign);
    const size_t sequenceFrames = static_cast<size_t>(sequence.Frames());
    const long long total = CaptureFrames(static_cast<long long>(sequenceFrames), rate);
    const size_t routed = std::min(settings.route.size(), sequence.channels.size());
    for (size_t c = 0; c < routed; ++c)
        if (settings.route[c] < 0 || settings.route[c] >= settings.deviceChannels) {
            result.failure = QStringLiteral("Channel %1 is not among the %2 channels opened.")
                                 .arg(settings.route[c] + 1)
                                 .arg(settings.deviceChannels);
            return result;
        }

    // The layer's own text for a refused format names the live panels'
    // format; here the format asked for is named in the message's start.
    auto openError = [&layer](int code) {
        const QString detail = layer.OpenErrorText(code);
        return code == WaveErrorBadFormat && detail == WaveErrorText(code)
                   ? QStringLiteral("The audio device does not take it.")
                   : detail;
    };
    std::unique_ptr<WaveStream> output, input;
    if (const int code =
            layer.OpenOutputBuffered(settings.outputDevice, wave, StreamBufferMs, &output)) {
        result.failure =
            QStringLiteral("The playback device could not be opened for %1 Hz %2%3: %4")
                .arg(rate)
                .arg(SampleFormatName(format), ChannelsText(settings), openError(code));
        return result;
    }
    if (const int code =
            layer.OpenInputBuffered(settings.inputDevice, wave, StreamBufferMs, &input)) {
        output->Reset();
        result.failure =
            QStringLiteral("The recording device could not be opened for %1 Hz %2%3: %4")
                .arg(rate)
                .arg(SampleFormatName(format), ChannelsText(settings), openError(code));
        return result;
    }

    std::vector<Buffer> play(QueuedBuffers), record(QueuedBuffers);
    long long played = 0;  // frames handed to the playback device
    // Makes a buffer's header ready to be queued again.
    auto clear = [&](Buffer& b) {
        b.header.data = reinterpret_cast<int16_t*>(b.bytes.data());
        b.header.bufferLength = blockBytes;
        b.header.bytesRecorded.store(0, std::memory_order_relaxed);
        b.header.flags.store(0, std::memory_order_relaxed);
    };
    // Puts the next block of the sequence (silence after its end) into a buffer.
    // The device channels no route names stay silent: the buffers start
    // zeroed and only routed samples are written.
    auto fill = [&](Buffer& b) {
        for (long long k = 0; k < blockFrames; ++k, ++played) {
            const size_t n = static_cast<size_t>(played);
            const bool in = n < sequenceFrames;
            char* at = b.bytes.data() + k * wave.blockAlign;
            for (size_t c = 0; c < routed; ++c)
                PutSample(at + settings.route[c] * BytesPerSample(format),
                          in ? sequence.channels[c][n] : 0.0, format);
        }
        clear(b);
    };
    for (Buffer& b : play) b.bytes.assign(blockBytes, 0);
    for (Buffer& b : record) b.bytes.assign(blockBytes, 0);
    result.channels.rate = rate;
    result.channels.channels.assign(routed, {});
    for (std::vector<double>& channel : result.channels.channels)
        channel.reserve(static_cast<size_t>(total));

    // This run's thread alone queues its streams' buffers: one producer per
    // stream, as their hand-over wants (buffer_queue.h), so no lock.
    for (Buffer& b : record) {
        clear(b);
        input->Queue(&b.header);
    }
    input->Start();
    // Where the recording's first piece can come late, the playback starts
    // only once the recording holds sound, so that the capture surely begins
    // before the first played frame: a capture begun after the playback
    // would lack the sequence's lead-in (and, later still, its first marker).
    QString failure;
    // Waits for the next look at the buffers; false (and `failure` set) when
    // the run was stopped meanwhile.
    auto nextLook = [&hooks, &failure] {
        if (hooks.wait)
            hooks.wait();
        else
            std::this_thread::sleep_for(PollPeriod);
        if (!hooks.cancel || !hooks.cancel->load()) return true;
        failure = QStringLiteral("The run was stopped before the recording was complete.");
        return false;
    };
    const auto startedAt = std::chrono::steady_clock::now();
    while (input->FirstCaptureMayLag() &&
           record[0].header.bytesRecorded.load(std::memory_order_acquire) == 0) {
        if (!nextLook()) break;
        if (input->Broken() || std::chrono::steady_clock::now() - startedAt > SilentDeviceLimit) {
            failure = QStringLiteral(
                          "The recording device delivered nothing for %1 s after its start: it "
                          "stopped, or the audio server is not answering. The run is not valid.")
                          .arg(SilentDeviceLimit.count());
            break;
        }
    }
    if (failure.isEmpty()) {
        for (Buffer& b : play) {
            fill(b);
            output->Queue(&b.header);
        }
    }

    size_t nextPlay = 0, nextRecord = 0;
    long long captured = 0;
    // When each stream's first frame met its device, by the audio system's
    // clock: asked once, a second into the run, while both surely run (at the
    // end the playback has run out of sound and its clock stands still).
    int64_t firstPlayed = 0, firstCaptured = 0;
    bool tieAsked = false, tied = false;
    auto lastProgress = std::chrono::steady_clock::now();
    while (captured < total && failure.isEmpty()) {
        if (!nextLook()) break;
        if (!tieAsked && captured >= rate && played < total) {
            tieAsked = true;
            tied = output->FirstFrameTime(&firstPlayed) && input->FirstFrameTime(&firstCaptured);
            result.pathNote = JoinedPathNotes(*output, *input);
        }
        // A stream whose device or audio server went away moves nothing more.
        if (input->Broken() || output->Broken()) {
            failure = QStringLiteral(
                          "The %1 device went away during the run (it was removed, or the "
                          "audio server stopped). The run is not valid.")
                          .arg(input->Broken() ? QStringLiteral("recording")
                                               : QStringLiteral("playback"));
            break;
        }
        // Behind the queued buffers the device keeps a backlog, so a late
        // look loses nothing; what neither had room for is counted.
        if (const uint64_t lost = input->LostFrames()) {
            failure = QStringLiteral(
                          "The recording lost a block: %1 frames arrived while all %2 recording "
                          "buffers and the device's backlog were full, so the device had nowhere "
                          "to put the sound. The run is not valid; run it again with less load "
                          "on the computer.")
                          .arg(lost)
                          .arg(QueuedBuffers);
            break;
        }
        if (const uint64_t underruns = output->Underruns()) {
            failure = QStringLiteral(
                          "The playback ran dry: the audio system ran out of sound %1 time(s) "
                          "while more was waiting, so a gap went into the sound. The run is not "
                          "valid; run it again with less load on the computer.")
                          .arg(underruns);
            break;
        }
        // Recording buffers come back in the order they were queued.
        while (captured < total) {
            Buffer& b = record[nextRecord];
            if (b.header.bytesRecorded.load(std::memory_order_acquire) != blockBytes) break;
            for (long long k = 0; k < blockFrames && captured < total; ++k, ++captured) {
                const char* at = b.bytes.data() + k * wave.blockAlign;
                for (size_t c = 0; c < routed; ++c)
                    result.channels.channels[c].push_back(
                        GetSample(at + settings.route[c] * BytesPerSample(format), format));
            }
            clear(b);
            input->Queue(&b.header);
            nextRecord = (nextRecord + 1) % QueuedBuffers;
            lastProgress = std::chrono::steady_clock::now();
        }
        int done = 0;
        for (const Buffer& b : play)
            if (b.header.flags.load(std::memory_order_acquire) & WaveBufferDone) ++done;
        if (done == QueuedBuffers && played < total && !output->CountsUnderruns()) {
            failure =
                QStringLiteral(
                    "The playback ran dry: all %1 playback buffers had been played before the "
                    "program "
                    "could refill one, so a gap went into the sound. The run is not valid; run it "
                    "again with less load on the computer.")
                    .arg(QueuedBuffers);
            break;
        }
        while (played < total) {
            Buffer& b = play[nextPlay];
            if (!(b.header.flags.load(std::memory_order_acquire) & WaveBufferDone)) break;
            fill(b);
            output->Queue(&b.header);
            nextPlay = (nextPlay + 1) % QueuedBuffers;
        }
        // Counted in real time whatever the wait hook does: a device that
        // stops delivering ends the run, also when the hook advances a clock
        // of its own.
        if (std::chrono::steady_clock::now() - lastProgress > SilentDeviceLimit)
            failure = QStringLiteral(
                          "The recording device delivered nothing for %1 s: it stopped, or "
                          "the audio server is not answering. The run is not valid.")
                          .arg(SilentDeviceLimit.count());
        if (hooks.progress) hooks.progress(static_cast<double>(captured) / total);
    }
    result.xruns = std::max(input->Xruns(), output->Xruns());
    input->Reset();
    output->Reset();
    input.reset();
    output.reset();
    if (!failure.isEmpty()) {
        result.failure = failure;
        result.channels = {};
        return result;
    }
    if (tied) AlignToFirstPlayed(&result, (firstPlayed - firstCaptured) / 1e6);
    result.ok = true;
    return result;
}

}  // namespace tonalyx::report
