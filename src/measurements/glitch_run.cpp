// The glitch hunt on two devices: the streams, the tone, the detector and the
// device that goes away.
#include "measurements/glitch_run.h"

#include "audio/audio_backend.h"
#include "audio/audio_systems.h"
#include "audio/path_notes.h"
#include "core/stream_format.h"
#include "measurements/glitch/glitch_hunt.h"
#include "measurements/glitch_snippet_writer.h"
#include "measurements/measurement_driver.h"

#include <QDir>
#include <QSysInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <set>

using namespace tonalyx::audio;
using namespace tonalyx::measurements;

namespace tonalyx::measurements {

namespace {

constexpr int Channels = 2;
// 50 ms per queued buffer at the run's rate.
int BufferFrames(int rate) { return rate / 20; }
constexpr int QueuedBuffers = 8;  // per direction: 0.4 s of slack
// Playback waits this long in the audio system's own buffer, so a program
// held up by a busy computer puts no gap into the tone.
constexpr int StreamBufferMs = 2000;
constexpr auto SilentDeviceLimit = std::chrono::seconds(3);
constexpr auto ReopenPeriod = std::chrono::seconds(1);
constexpr double ProgressSeconds = 1.0;
// The audio system's counts are looked at every few milliseconds, but the
// frame they are placed at is where the recording stood then, which may lie
// some blocks from the fault: events wait this long for a count to come in.
constexpr double XrunMatchSeconds = 0.5;
constexpr double LowestLevelDbfs = -60.0;

struct Buffer {
    std::vector<int16_t> samples;
    WaveBufferHeader header;
};

void Clear(Buffer& b) {
    b.header.data = b.samples.data();
    b.header.bufferLength = static_cast<uint32_t>(b.samples.size() * sizeof(int16_t));
    b.header.bytesRecorded.store(0, std::memory_order_relaxed);
    b.header.flags.store(0, std::memory_order_relaxed);
}

// The steady sine, continuous across buffers: the phase comes from the frame
// count (in extended precision), so it never drifts however long the run.
class ToneSource {
  public:
    ToneSource(double hz, double levelDbfs, int rate)
        : hz_(hz), amplitude_(32767.0 * std::pow(10.0, levelDbfs / 20.0)), rate_(rate) {}

    void Fill(Buffer& b) {
        const int frames = static_cast<int>(b.samples.size()) / Channels;
        for (int k = 0; k < frames; ++k, ++frame_) {
            const long double cycles =
                std::fmod(static_cast<long double>(hz_) * static_cast<long double>(frame_),
                          static_cast<long double>(rate_));
            const double phase = 2.0 * std::numbers::pi * static_cast<double>(cycles) / rate_;
            const auto v = static_cast<int16_t>(
                std::clamp(std::lround(amplitude_ * std::sin(phase)), -32767L, 32767L));
            b.samples[static_cast<size_t>(Channels * k)] = v;
            b.samples[static_cast<size_t>(Channels * k + 1)] = v;
        }
        Clear(b);
    }

  private:
    double hz_;
    double amplitude_;
    int rate_;
    int64_t frame_ = 0;
};

// The device of this name, or -1.
int FindDevice(WaveDeviceLayer& layer, bool output, const QString& name) {
    const int count = output ? layer.OutputDeviceCount() : layer.InputDeviceCount();
    for (int d = 0; d < count; ++d)
        if ((output ? layer.OutputDeviceCaps(d) : layer.InputDeviceCaps(d)).name == name) return d;
    return -1;
}

// Hands the detector's events on with the run's own numbers (which go on
// across a device loss) and frames counted from the run's start.
class RunSink : public GlitchSink {
  public:
    RunSink(GlitchRunResults& results, const GlitchRunHooks& hooks)
        : results_(results), hooks_(hooks) {
        const GlitchRunSettings& s = results.settings;
        if (!s.snippetFolder.isEmpty() && QDir().mkpath(s.snippetFolder))
            writer_.emplace(s.snippetFolder, std::max(1, s.snippetKeep),
                            [this](const GlitchEvent& e, const QString& path) { Keep(e, path); });
    }

    void OnGlitch(const GlitchEvent& event, const GlitchSnippet* snippet) override {
        GlitchEvent numbered = event;
        numbered.number = ++number_;
        if (writer_)
            writer_->OnGlitch(numbered, snippet);
        else
            Keep(numbered, QString());
    }

    void DeviceLost(int64_t frame) {
        GlitchRecord r;
        r.number = ++number_;
        r.kind = QStringLiteral("device lost");
        r.frame = frame;
        r.unit = QStringLiteral("s");
        Add(r);
    }
    // The device lost last came back after `seconds`.
    void DeviceBack(double seconds) {
        for (auto it = results_.events.rbegin(); it != results_.events.rend(); ++it)
            if (it->kind == QStringLiteral("device lost")) {
                it->size = seconds;
                return;
            }
    }

    int64_t offset = 0;  // the run's frame of the segment's first frame

    // The run ended: events whose snippet file was deleted to make room
    // name none.
    void Close() {
        if (!writer_) return;
        results_.snippetsDropped = writer_->Dropped();
        results_.snippetFailure = writer_->Failure();
        const std::set<QString> kept(writer_->Kept().begin(), writer_->Kept().end());
        for (GlitchRecord& r : results_.events)
            if (!r.snippet.isEmpty() && !kept.count(r.snippet)) r.snippet.clear();
    }

  private:
    void Keep(const GlitchEvent& e, const QString& path) {
        GlitchRecord r;
        r.number = e.number;
        const std::string_view kind = GlitchKindName(e.kind);
        r.kind = QString::fromLatin1(kind.data(), static_cast<qsizetype>(kind.size()));
        r.frame = offset + e.frame;
        r.channel = (e.channels & (e.channels - 1)) != 0 ? -1 : e.channel;
        switch (e.kind) {
            case GlitchKind::Click:
                r.size = e.db;
                r.unit = QStringLiteral("dBFS");
                break;
            case GlitchKind::LevelStep:
                r.size = e.db;
                r.unit = QStringLiteral("dB");
                break;
            default:
                r.size = static_cast<double>(e.frames);
                r.unit = QStringLiteral("frames");
        }
        r.worstResidualDbfs = e.worstResidualDbfs;
        r.audioSystemXrun = e.audioSystemXrun;
        r.snippet = path;
        Add(r);
    }

    void Add(GlitchRecord r) {
        r.seconds = static_cast<double>(r.frame) / results_.settings.rate;
        r.wallClock = results_.started.addMSecs(std::llround(r.seconds * 1000.0));
        if (results_.events.size() < MaxListedGlitchEvents)
            results_.events.push_back(r);
        else
            ++results_.eventsNotListed;
        if (hooks_.event) hooks_.event(r);
    }

    GlitchRunResults& results_;
    const GlitchRunHooks& hooks_;
    std::optional<GlitchSnippetWriter> writer_;
    int64_t number_ = 0;
};

GlitchSettings DetectorSettings(const GlitchRunSettings& s) {
    GlitchSettings d;
    d.sampleRate = s.rate;
    d.channels = Channels;
    d.toneHz = s.toneHz;
    d.xrunMatchSeconds = XrunMatchSeconds;
    return d;
}

// One stretch of the run on open devices: the streams, their buffers and a
// detector locked afresh on the tone.
class Segment {
  public:
    Segment(const GlitchRunSettings& settings, RunSink& sink)
        : sink_(sink),
          rate_(settings.rate),
          bufferFrames_(BufferFrames(settings.rate)),
          tone_(settings.toneHz, settings.levelDbfs, settings.rate),
          hunt_(DetectorSettings(settings), sink),
          play_(QueuedBuffers),
          record_(QueuedBuffers) {
        for (Buffer& b : play_) b.samples.assign(static_cast<size_t>(bufferFrames_ * Channels), 0);
        for (Buffer& b : record_)
            b.samples.assign(static_cast<size_t>(bufferFrames_ * Channels), 0);
    }
    ~Segment() { Close(); }

    // A layer result: 0 when both streams run.
    int Open(WaveDeviceLayer& layer, int output, int input, QString* which) {
        const WaveFormat format = StereoWaveFormat(static_cast<uint32_t>(rate_));
        if (const int code = layer.OpenOutputBuffered(output, format, StreamBufferMs, &output_)) {
            *which = QStringLiteral("playback");
            return code;
        }
        if (const int code = layer.OpenInputBuffered(input, format, StreamBufferMs, &input_)) {
            output_->Reset();
            output_.reset();
            *which = QStringLiteral("recording");
            return code;
        }
        // This run's thread alone queues its streams' buffers: one producer
        // per stream, as their hand-over wants (buffer_queue.h), so no lock.
        for (Buffer& b : record_) {
            Clear(b);
            input_->Queue(&b.header);
        }
        input_->Start();
        for (Buffer& b : play_) {
            tone_.Fill(b);
            output_->Queue(&b.header);
        }
        lastCapture_ = std::chrono::steady_clock::now();
        return WaveOk;
    }

    void Close() {
        if (input_) input_->Reset();
        if (output_) output_->Reset();
        input_.reset();
        output_.reset();
    }

    // What the audio system tells of the streams (JACK's port latencies,
    // ALSA's buffer sizes and its threads' priority); open streams only.
    QString PathNote() { return JoinedPathNotes(*output_, *input_); }

    // The streams' device went away, or the recording stopped delivering.
    bool Lost() {
        return input_->Broken() || output_->Broken() ||
               std::chrono::steady_clock::now() - lastCapture_ > SilentDeviceLimit;
    }

    // Tells the detector of every change of the audio system's counts.
    void LookAtCounts(AudioSystemCounts* counts) {
        // Both streams of a JACK client see the one server's xruns: counted once.
        const uint64_t now[4] = {output_->Underruns(), output_->Overflows(), input_->LostFrames(),
                                 std::max(output_->Xruns(), input_->Xruns())};
        uint64_t* total[4] = {&counts->playbackUnderruns, &counts->playbackOverflows,
                              &counts->recordingLostFrames, &counts->xruns};
        bool changed[4] = {};
        for (int i = 0; i < 4; ++i)
            if (now[i] != seen_[i]) {
                *total[i] += now[i] - seen_[i];
                seen_[i] = now[i];
                changed[i] = true;
            }
        if (!changed[0] && !changed[1] && !changed[2] && !changed[3]) return;
        ++counts->notes;
        // Where the recording stands: what was fed and what waits in buffers.
        int64_t frame = hunt_.Progress().frames;
        for (const Buffer& b : record_)
            frame += b.header.bytesRecorded.load(std::memory_order_acquire) / (2 * Channels);
        // Recording frames are lost once the buffers and the backlog behind
        // them are full: the loss begins a backlog after what the buffers hold.
        if (changed[2]) frame += CaptureBacklogFrames(static_cast<uint32_t>(rate_));
        hunt_.NoteAudioSystemXrun(frame);
    }

    // Feeds every filled recording buffer (at most `limit` frames in all) to
    // the detector and queues them again; refills the played buffers. The
    // frames fed.
    int64_t Move(int64_t limit, const GlitchRunHooks& hooks) {
        int64_t fed = 0;
        const uint32_t full = static_cast<uint32_t>(bufferFrames_ * Channels * sizeof(int16_t));
        for (;;) {
            Buffer& b = record_[nextRecord_];
            if (b.header.bytesRecorded.load(std::memory_order_acquire) != full) break;
            const int64_t frames = std::min<int64_t>(bufferFrames_, limit - fed);
            if (frames <= 0) break;
            hunt_.Feed(b.samples.data(), frames);
            fed += frames;
            lastCapture_ = std::chrono::steady_clock::now();
            if (hooks.strip) hooks.strip(hunt_.Strip(), sink_.offset);
            Clear(b);
            input_->Queue(&b.header);
            nextRecord_ = (nextRecord_ + 1) % QueuedBuffers;
        }
        for (;;) {
            Buffer& b = play_[nextPlay_];
            if (!(b.header.flags.load(std::memory_order_acquire) & WaveBufferDone)) break;
            tone_.Fill(b);
            output_->Queue(&b.header);
            nextPlay_ = (nextPlay_ + 1) % QueuedBuffers;
        }
        return fed;
    }

    GlitchHunt& Hunt() { return hunt_; }

  private:
    RunSink& sink_;
    int rate_;
    int bufferFrames_;
    ToneSource tone_;
    GlitchHunt hunt_;
    std::vector<Buffer> play_, record_;
    std::unique_ptr<WaveStream> output_, input_;
    size_t nextPlay_ = 0, nextRecord_ = 0;
    uint64_t seen_[4] = {};
    std::chrono::steady_clock::time_point lastCapture_;
};

QString OpenFailure(WaveDeviceLayer& layer, const QString& which, int code) {
    return QStringLiteral("The %1 device could not be opened: %2")
        .arg(which, layer.OpenErrorText(code));
}

// Keeps the run's figures from the segment that ends.
void TakeFigures(GlitchHunt& hunt, GlitchRunResults* results) {
    const GlitchProgress p = hunt.Progress();
    results->worstCleanResidualDbfs =
        std::max(results->worstCleanResidualDbfs, p.worstCleanResidualDbfs);
    results->snippetsMissed += p.snippetsMissed;
}

// The audio system that plays: the layer chosen, or, where the sound
// server's layer lists every system's devices, the one the device's name
// says.
QString AudioSystemName(WaveDeviceLayer& layer, int outputDevice) {
    const AudioSystem* system = &SystemOfLayer(layer);
    if (QLatin1String(system->key) == QLatin1String("virtual")) return QStringLiteral("virtual");
    if (QLatin1String(system->key) == QLatin1String("pulse") && outputDevice >= 0 &&
        outputDevice < layer.OutputDeviceCount())
        system = &SystemOfDevice(layer.OutputDeviceCaps(outputDevice).name);
    return QLatin1String(system->key) == QLatin1String("pulse")
               ? QStringLiteral("PulseAudio")
               : QString(QLatin1String(system->label));
}

}  // namespace

QString GlitchRunProblem(WaveDeviceLayer& layer, const GlitchRunSettings& s) {
    if (!IsSupportedRate(static_cast<uint32_t>(s.rate)))
        return QStringLiteral("The rate must be %1 Hz.").arg(SupportedRatesText());
    GlitchSettings d = DetectorSettings(s);
    if (const std::string problem = CheckGlitchSettings(d); !problem.empty())
        return QString::fromStdString(problem);
    if (!std::isfinite(s.levelDbfs) || s.levelDbfs < LowestLevelDbfs || s.levelDbfs > 0.0)
        return QStringLiteral("The level must lie from %1 to 0 dBFS.").arg(LowestLevelDbfs);
    if (s.outputDevice < 0 || s.outputDevice >= layer.OutputDeviceCount())
        return QStringLiteral("There is no playback device %1.").arg(s.outputDevice);
    if (s.inputDevice < 0 || s.inputDevice >= layer.InputDeviceCount())
        return QStringLiteral("There is no recording device %1.").arg(s.inputDevice);
    return {};
}

struct GlitchRun::State {
    State(WaveDeviceLayer& layerIn, const GlitchRunSettings& settings,
          const GlitchRunHooks& hooksIn)
        : layer(layerIn), hooks(hooksIn) {
        results.settings = settings;
    }

    // About once a second and at the end: where the run stands.
    void Report(bool waiting) {
        if (!hooks.progress) return;
        GlitchRunProgress p;
        p.frames = frames;
        p.seconds = static_cast<double>(frames) / results.settings.rate;
        p.events = static_cast<int64_t>(results.events.size()) + results.eventsNotListed;
        p.worstCleanResidualDbfs = results.worstCleanResidualDbfs;
        p.waitingForDevice = waiting;
        p.serverXruns = results.counts.xruns;
        if (segment) {
            const GlitchProgress g = segment->Hunt().Progress();
            p.worstCleanResidualDbfs = std::max(p.worstCleanResidualDbfs, g.worstCleanResidualDbfs);
            for (int c = 0; c < Channels; ++c) {
                p.levelDbfs[c] = g.channel[c].levelDbfs;
                p.frequencyHz[c] = g.channel[c].frequencyHz;
            }
        }
        hooks.progress(p);
    }

    WaveDeviceLayer& layer;
    const GlitchRunHooks hooks;
    GlitchRunResults results;
    std::unique_ptr<RunSink> sink;  // refers to results and hooks
    std::unique_ptr<Segment> segment;
    bool finished = false;
    int64_t limit = INT64_MAX;
    int64_t frames = 0;  // the run's frames: recorded, or the time the device was away
    int64_t segmentFed = 0;
    int64_t nextProgress = 0;
    std::chrono::steady_clock::time_point lostAt, lastTry;
    int64_t lostFrame = 0;
};

GlitchRun::GlitchRun(WaveDeviceLayer& layer, const GlitchRunSettings& settings,
                     const GlitchRunHooks& hooks)
    : state_(std::make_unique<State>(layer, settings, hooks)) {}

GlitchRun::~GlitchRun() = default;

bool GlitchRun::Finished() const { return state_->finished; }

GlitchRunResults GlitchRun::TakeResults() { return std::move(state_->results); }

void GlitchRun::Start(int64_t) {
    State& run = *state_;
    WaveDeviceLayer& layer = run.layer;
    GlitchRunResults& results = run.results;
    const GlitchRunSettings& settings = results.settings;
    results.rate = settings.rate;
    results.started = QDateTime::currentDateTime();
    results.host = QSysInfo::machineHostName();
    results.audioSystem = AudioSystemName(layer, settings.outputDevice);
    if (const QString problem = GlitchRunProblem(layer, settings); !problem.isEmpty()) {
        results.failure = problem;
        run.finished = true;
        return;
    }
    results.playbackName = layer.OutputDeviceCaps(settings.outputDevice).name;
    results.recordingName = layer.InputDeviceCaps(settings.inputDevice).name;

    run.sink = std::make_unique<RunSink>(results, run.hooks);
    run.segment = std::make_unique<Segment>(settings, *run.sink);
    QString which;
    if (const int code =
            run.segment->Open(layer, settings.outputDevice, settings.inputDevice, &which)) {
        results.failure = OpenFailure(layer, which, code);
        run.finished = true;
        return;
    }
    results.ok = true;
    results.audioSystemNote = run.segment->PathNote();
    run.limit = settings.seconds > 0.0
                    ? static_cast<int64_t>(std::llround(settings.seconds * settings.rate))
                    : INT64_MAX;
    if (run.frames >= run.limit) Finish();
}

void GlitchRun::Step(const Tick&) {
    if (state_->finished) return;
    Look();
    if (state_->frames >= state_->limit) Finish();
}

void GlitchRun::Look() {
    State& run = *state_;
    GlitchRunResults& results = run.results;
    const GlitchRunSettings& settings = results.settings;
    const auto now = std::chrono::steady_clock::now();
    if (!run.segment) {
        // Waiting for the device: the time away counts towards the run.
        run.frames = run.lostFrame +
                     static_cast<int64_t>(std::chrono::duration<double>(now - run.lostAt).count() *
                                          settings.rate);
        if (run.frames >= run.nextProgress) {
            run.Report(true);
            run.nextProgress = run.frames + static_cast<int64_t>(ProgressSeconds * settings.rate);
        }
        if (now - run.lastTry < ReopenPeriod) return;
        run.lastTry = now;
        const int output = FindDevice(run.layer, true, results.playbackName);
        const int input = FindDevice(run.layer, false, results.recordingName);
        if (output < 0 || input < 0) return;
        auto fresh = std::make_unique<Segment>(settings, *run.sink);
        QString which;
        if (fresh->Open(run.layer, output, input, &which) != WaveOk) return;
        run.sink->DeviceBack(std::chrono::duration<double>(now - run.lostAt).count());
        run.segment = std::move(fresh);
        run.sink->offset = run.frames;
        run.segmentFed = 0;
        return;
    }
    if (run.segment->Lost()) {
        run.segment->Hunt().Finish();
        TakeFigures(run.segment->Hunt(), &results);
        run.segment.reset();
        run.sink->DeviceLost(run.frames);
        ++results.deviceLosses;
        run.lostAt = run.lastTry = now;
        run.lostFrame = run.frames;
        return;
    }
    run.segment->LookAtCounts(&results.counts);
    const int64_t fed = run.segment->Move(run.limit - run.frames, run.hooks);
    run.segmentFed += fed;
    run.frames += fed;
    results.frames += fed;
    if (run.frames >= run.nextProgress) {
        run.Report(false);
        run.nextProgress = run.frames + static_cast<int64_t>(ProgressSeconds * settings.rate);
    }
}

void GlitchRun::Stop() {
    if (state_->finished) return;
    state_->results.stopped = true;
    Finish();
}

void GlitchRun::Finish() {
    State& run = *state_;
    run.finished = true;
    if (run.segment) {
        run.segment->Close();
        run.segment->Hunt().Finish();
        TakeFigures(run.segment->Hunt(), &run.results);
    }
    run.sink->Close();
    run.results.seconds = static_cast<double>(run.frames) / run.results.settings.rate;
    run.Report(false);  // with the tone as it was last followed
}

GlitchRunResults RunGlitchHunt(WaveDeviceLayer& layer, const GlitchRunSettings& settings,
                               const GlitchRunHooks& hooks) {
    GlitchRun run(layer, settings, hooks);
    MeasurementDriver driver;
    driver.Run(run, SteadyClockMs());
    DriveUntilFinished(driver, hooks.wait, hooks.stop);
    return run.TakeResults();
}

}  // namespace tonalyx::measurements
