// The report's three ways in: a device run, a WAVE file out, a WAVE file in.
#include "report/loopback_report.h"

#include "audio/audio_backend.h"
#include "audio/audio_systems.h"
#include "files/wave_reader.h"
#include "report/report_analysis.h"
#include "report/sequence_wave.h"

#include <QSysInfo>

#include <algorithm>
#include <vector>

using namespace tonalyx::audio;
using namespace tonalyx::files;

namespace tonalyx::report {

int ReportSettings::DeviceChannels() const {
    int highest = 2;
    for (int c : channels) highest = std::max(highest, c);
    return highest;
}

SequenceSettings ReportSettings::Sequence() const {
    SequenceSettings s = sequence;
    s.channels = static_cast<int>(channels.size());
    return s;
}

QStringList ReportSettings::ChannelNames() const {
    QStringList names;
    for (int c : channels) names << QStringLiteral("ch%1").arg(c);
    return names;
}

RunInfo CurrentRunInfo(const ReportSettings& settings) {
    RunInfo run;
    run.date = QDateTime::currentDateTime();
    run.host = QSysInfo::machineHostName();
    run.dither = settings.dither && settings.format != SampleFormat::F32;
    run.weighting = settings.weighting;
    return run;
}

namespace {

AnalysisSettings AnalysisFor(const ReportSettings& settings, SampleFormat recorded) {
    return {settings.format, recorded, settings.dither, settings.weighting};
}

// A recording made elsewhere may start a while before the sequence does;
// what lies beyond this lead-in and the sequence's own recording length is
// not read, so a long file costs no more memory than a run does.
constexpr long long RecordingLeadInSeconds = 30;

// Reads at most `limit` frames of `reader` into `capture` (a mono file into
// both channels); false with the reason in *error.
bool ReadCapture(WaveFileReader& reader, long long limit, StereoSignal* capture, QString* error) {
    constexpr int64_t PieceFrames = 65536;
    std::vector<float> piece[2];
    for (std::vector<float>& channel : piece) channel.resize(PieceFrames);
    float* into[2] = {piece[0].data(), piece[1].data()};
    const bool stereo = reader.Info().channels == 2;
    while (static_cast<long long>(capture->left.size()) < limit) {
        const int64_t wanted =
            std::min<int64_t>(PieceFrames, limit - static_cast<long long>(capture->left.size()));
        const int64_t got = reader.Read(wanted, into, error);
        if (got < 0) return false;
        if (got == 0) break;
        capture->left.insert(capture->left.end(), piece[0].begin(), piece[0].begin() + got);
        const std::vector<float>& right = stereo ? piece[1] : piece[0];
        capture->right.insert(capture->right.end(), right.begin(), right.begin() + got);
    }
    return true;
}

// What the reader says about the file, in words, for the notes; empty when
// the whole file was read as its header says.
QString FileNote(const WaveFileReader& reader, long long limit, int rate) {
    const WaveInfo& wave = reader.Info();
    if (wave.truncated)
        return QStringLiteral(
                   "The file ends before its header says it does: %1 of %2 frames are there; "
                   "the figures come from those.")
            .arg(wave.frames)
            .arg(wave.statedFrames);
    if (wave.frames == limit && reader.ExpectedFrames() > limit)
        return QStringLiteral(
                   "Only the first %1 s of the file were read: the sequence and %2 s before it.")
            .arg(static_cast<double>(limit) / rate, 0, 'f', 1)
            .arg(RecordingLeadInSeconds);
    return {};
}

}  // namespace

namespace {

// The sample format of a run as the audio system names it (24-bit sound
// travels in 32-bit samples).
QString ServerSampleName(SampleFormat format) {
    switch (format) {
        case SampleFormat::S16:
            return QStringLiteral("s16le");
        case SampleFormat::S24:
            return QStringLiteral("s32le");
        case SampleFormat::F32:
            return QStringLiteral("float32le");
    }
    return {};
}

// "44100 -> 48000 Hz, s16le -> float32le" for what differs; empty when nothing.
QString Conversion(int rate, const QString& sample, int channels, const DeviceFormat& device,
                   bool toDevice) {
    if (device.rate == 0) return {};
    QStringList parts;
    auto step = [toDevice](const QString& run, const QString& dev) {
        return toDevice ? run + QStringLiteral(" \u2192 ") + dev
                        : dev + QStringLiteral(" \u2192 ") + run;
    };
    if (device.rate != static_cast<uint32_t>(rate))
        parts << step(QString::number(rate), QString::number(device.rate)) + QStringLiteral(" Hz");
    if (!device.sample.isEmpty() && device.sample != sample) parts << step(sample, device.sample);
    if (device.channels != channels)
        parts << step(QString::number(channels), QString::number(device.channels)) +
                     QStringLiteral(" channels");
    return parts.join(QStringLiteral(", "));
}

// Adds to the latency's method how the capture was tied to the playback.
void NoteClockTie(ReportResults* results) {
    for (AnalysisNote& note : results->notes) {
        if (!note.figures.startsWith(QStringLiteral("latency"))) continue;
        note.method += QStringLiteral(
                           "; the capture starts at the first played frame by the audio system's "
                           "clock, so the latency is the path's own: the %1 ms between the two "
                           "streams' starts (the audio system's buffers) are not in it")
                           .arg(results->startGapMs, 0, 'f', 1);
    }
}

// Whether the audio system runs either device at another rate than the run's.
bool ServerConvertsRate(WaveDeviceLayer& layer, const ReportSettings& settings) {
    const auto differs = [&settings](const DeviceFormat& device) {
        return device.rate != 0 && device.rate != static_cast<uint32_t>(settings.sequence.rate);
    };
    return differs(layer.OutputDeviceFormat(settings.outputDevice)) ||
           differs(layer.InputDeviceFormat(settings.inputDevice));
}

// The audio system's own word that it converts the rate is evidence of
// conversion, whether or not the recording shows it: a good converter in a
// float path leaves no image or band edge above the noise.
void AddServerRateEvidence(const QString& conversion, ReportResults* results) {
    ResamplingFinding& finding = results->resampling;
    finding.evidence << QStringLiteral("the audio system said before the run: ") + conversion;
    finding.raised = true;
    finding.text = QStringLiteral("Sample-rate conversion: ") +
                   finding.evidence.join(QStringLiteral("; ")) + QLatin1Char('.');
    JudgeResults(*results);
}

// What the audio system said of the run: its xruns fail the run (each may
// have put a gap into the sound); its ports' latency goes beside the latency.
void NoteAudioSystem(ReportResults* results, const DuplexResult& run) {
    results->xruns = run.xruns;
    results->pathLatency = run.pathNote;
    if (!run.pathNote.isEmpty())
        for (AnalysisNote& note : results->notes)
            if (note.figures.startsWith(QStringLiteral("latency")))
                note.method += QStringLiteral("; the audio system reports: ") + run.pathNote;
    if (run.xruns == 0) return;
    const QString xruns =
        QStringLiteral(
            "The audio system reported %1 xrun(s) during the run: a cycle missed its "
            "time, so the sound may have a gap. Run it again with less load on the "
            "computer.")
            .arg(run.xruns);
    results->verdictReasons.prepend(xruns);
    results->verdict = Verdict::Fail;
    results->ok = false;
    results->failure =
        QStringLiteral("The run's own health says its figures are suspect: ") + xruns +
        (results->failure.isEmpty() ? QString() : QLatin1Char(' ') + results->failure);
}

}  // namespace

QString ServerConversionNote(WaveDeviceLayer& layer, const ReportSettings& settings) {
    const int rate = settings.sequence.rate;
    const QString sample = ServerSampleName(settings.format);
    QStringList notes;
    const QString out = Conversion(rate, sample, settings.DeviceChannels(),
                                   layer.OutputDeviceFormat(settings.outputDevice), true);
    if (!out.isEmpty())
        notes
            << QStringLiteral("the server converts %1 on the way to the playback device").arg(out);
    const QString in = Conversion(rate, sample, settings.DeviceChannels(),
                                  layer.InputDeviceFormat(settings.inputDevice), false);
    if (!in.isEmpty())
        notes << QStringLiteral("the server converts %1 on the way from the recording device")
                     .arg(in);
    return notes.join(QStringLiteral("; "));
}

namespace {

// Where a device has fewer channels than the run asks for, in words.
QString MissingChannels(WaveDeviceLayer& layer, const ReportSettings& settings) {
    if (!settings.ChosenChannels()) return {};
    const int wanted = settings.DeviceChannels();
    const struct {
        const char* which;
        DeviceFormat format;
    } devices[] = {{"playback", layer.OutputDeviceFormat(settings.outputDevice)},
                   {"recording", layer.InputDeviceFormat(settings.inputDevice)}};
    for (const auto& d : devices) {
        // 0: the layer cannot tell; opening the device will say.
        if (d.format.channels == 0 || d.format.channels >= wanted) continue;
        return QStringLiteral("The %1 device has %2 channel(s); channel %3 was asked for.")
            .arg(QLatin1String(d.which))
            .arg(d.format.channels)
            .arg(wanted);
    }
    return {};
}

}  // namespace

ReportResults RunLoopbackReport(WaveDeviceLayer& layer, const ReportSettings& settings,
                                const DuplexHooks& hooks) {
    const SequenceLayout layout = MakeSequenceLayout(settings.Sequence());
    const QString conversion = ServerConversionNote(layer, settings);
    const bool serverResamples = ServerConvertsRate(layer, settings);
    DuplexSettings duplex{settings.outputDevice, settings.inputDevice, settings.format};
    DuplexResult run;
    if (settings.ChosenChannels()) {
        duplex.deviceChannels = settings.DeviceChannels();
        duplex.route.clear();
        for (int c : settings.channels) duplex.route.push_back(c - 1);
        run.failure = MissingChannels(layer, settings);
        if (run.failure.isEmpty())
            run = RunDuplexChannels(
                layer, duplex, PlayedChannels(layout, settings.format, settings.dither), hooks);
    } else {
        // The sequence leaves already in the devices' format, so what is
        // played is known sample for sample.
        run = RunDuplex(layer, duplex, PlayedSequence(layout, settings.format, settings.dither),
                        hooks);
    }
    ReportResults results;
    if (run.ok) {
        const AnalysisSettings analysis = AnalysisFor(settings, settings.format);
        results = settings.ChosenChannels()
                      ? AnalyseChannels(layout, run.channels, settings.ChannelNames(), analysis)
                      : AnalyseRecording(layout, run.capture, analysis);
        results.clockTied = run.clockTied;
        results.startGapMs = run.startGapMs;
        if (run.clockTied) NoteClockTie(&results);
        if (serverResamples) AddServerRateEvidence(conversion, &results);
        NoteAudioSystem(&results, run);
    } else {
        results.settings = layout.settings;
        results.format = settings.format;
        results.failure = run.failure;
        if (settings.ChosenChannels()) {
            results.channelNames = settings.ChannelNames();
            results.channel.assign(settings.channels.size(), ChannelFigures{});
        }
    }
    // The system by the layer in use, or, where it lists every system's
    // devices, by the device's name.
    auto systemOf = [&layer](const QString& device) {
        const AudioSystem& chosen = SystemOfLayer(layer);
        const AudioSystem& system =
            QLatin1String(chosen.key) == QLatin1String("pulse") ? SystemOfDevice(device) : chosen;
        return QLatin1String(system.key) == QLatin1String("pulse")
                   ? QStringLiteral("sound server (libpulse)")
                   : QString(QLatin1String(system.label));
    };
    const QString playback = layer.OutputDeviceCaps(settings.outputDevice).name;
    const QString recording = layer.InputDeviceCaps(settings.inputDevice).name;
    results.run = CurrentRunInfo(settings);
    results.run.playback = {playback, systemOf(playback)};
    results.run.recording = {recording, systemOf(recording)};
    results.source =
        QStringLiteral("%1 -> %2").arg(results.run.playback.name, results.run.recording.name);
    results.serverConversion = conversion;
    results.numbers = settings.numbers;
    return results;
}

bool WriteSequenceWave(const QString& path, const ReportSettings& settings, QString* error) {
    const SequenceLayout layout = MakeSequenceLayout(settings.sequence);
    return WriteStereoWave(path, PlayedSequence(layout, settings.format, settings.dither),
                           settings.format, error);
}

ReportResults AnalyseSequenceWave(const QString& path, const ReportSettings& settings,
                                  QString* fileNote) {
    WaveFileReader reader;
    QString error;
    ReportResults results;
    results.numbers = settings.numbers;
    results.source = path;
    results.settings = settings.sequence;
    results.format = settings.format;
    if (!reader.Open(path, &error)) {
        results.failure = error;
        results.run = CurrentRunInfo(settings);
        results.run.recording = {path, QStringLiteral("file")};
        return results;
    }
    const WaveInfo& wave = reader.Info();
    ReportSettings asRecorded = settings;
    asRecorded.sequence.rate = static_cast<int>(wave.sampleRate);
    results.settings = asRecorded.sequence;
    results.run = CurrentRunInfo(asRecorded);
    results.run.recording = {path, QStringLiteral("file")};
    const SequenceLayout layout = MakeSequenceLayout(asRecorded.sequence);
    const int rate = asRecorded.sequence.rate;
    const long long limit = CaptureFrames(layout.frames, rate) + RecordingLeadInSeconds * rate;
    StereoSignal capture;
    capture.rate = rate;
    const long long expected = std::min<long long>(reader.ExpectedFrames(), limit);
    capture.left.reserve(static_cast<size_t>(std::max<long long>(expected, 0)));
    capture.right.reserve(static_cast<size_t>(std::max<long long>(expected, 0)));
    if (!ReadCapture(reader, limit, &capture, &error)) {
        results.failure = error;
        return results;
    }
    if (const QString bad = NonFiniteSamplesText(path, wave); !bad.isEmpty()) {
        results.failure = bad;
        return results;
    }
    const SampleFormat recorded = wave.isFloat     ? SampleFormat::F32
                                  : wave.bits > 16 ? SampleFormat::S24
                                                   : SampleFormat::S16;
    results = AnalyseRecording(layout, capture, AnalysisFor(asRecorded, recorded));
    results.numbers = settings.numbers;
    results.source = path;
    results.run = CurrentRunInfo(asRecorded);
    results.run.recording = {path, QStringLiteral("file")};
    if (const QString note = FileNote(reader, limit, rate); !note.isEmpty()) {
        results.notes.push_back({QStringLiteral("the recording"), note, QString(), 0,
                                 static_cast<double>(wave.frames) / rate});
        if (fileNote) *fileNote = note;
    }
    return results;
}

}  // namespace tonalyx::report
