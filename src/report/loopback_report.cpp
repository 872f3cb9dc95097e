// The report's three ways in: a device run, a WAVE file out, a WAVE file in.
#include "report/loopback_report.h"

#include "files/wave_reader.h"
#include "report/report_analysis.h"

#include <QSaveFile>
#include <QtEndian>

#include <cmath>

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
QString Conversion(int rate, const QString& sample, const DeviceFormat& device, bool toDevice) {
    if (device.rate == 0) return {};
    QStringList parts;
    auto step = [toDevice](const QString& run, const QString& dev) {
        return toDevice ? run + QStringLiteral(" \u2192 ") + dev
                        : dev + QStringLiteral(" \u2192 ") + run;
    };
    if (device.rate != static_cast<uint32_t>(rate))
        parts << step(QString::number(rate), QString::number(device.rate)) + QStringLiteral(" Hz");
    if (!device.sample.isEmpty() && device.sample != sample) parts << step(sample, device.sample);
    if (device.channels != 2)
        parts << step(QStringLiteral("2"), QString::number(device.channels)) +
                     QStringLiteral(" channels");
    return parts.join(QStringLiteral(", "));
}

// Adds to the latency's method how the capture was tied to the playback.
void NoteClockTie(ReportResults* results) {
    for (AnalysisNote& note : results->notes) {
        if (!note.figures.startsWith(QStringLiteral("latency"))) continue;
        note.method +=
            QStringLiteral("; the capture starts at the first played frame by the audio system's "
                           "clock, so the latency is the path's own: the %1 ms between the two "
                           "streams' starts (the audio system's buffers) are not in it")
                .arg(results->startGapMs, 0, 'f', 1);
    }
}

}  // namespace

QString ServerConversionNote(WaveDeviceLayer& layer, const ReportSettings& settings) {
    const int rate = settings.sequence.rate;
    const QString sample = ServerSampleName(settings.format);
    QStringList notes;
    const QString out =
        Conversion(rate, sample, layer.OutputDeviceFormat(settings.outputDevice), true);
    if (!out.isEmpty())
        notes << QStringLiteral("the server converts %1 on the way to the playback device").arg(out);
    const QString in =
        Conversion(rate, sample, layer.InputDeviceFormat(settings.inputDevice), false);
    if (!in.isEmpty())
        notes << QStringLiteral("the server converts %1 on the way from the recording device")
                     .arg(in);
    return notes.join(QStringLiteral("; "));
}

ReportResults RunLoopbackReport(WaveDeviceLayer& layer, const ReportSettings& settings,
                                const DuplexHooks& hooks) {
    const SequenceLayout layout = MakeSequenceLayout(settings.sequence);
    const StereoSignal sequence = RenderSequence(layout);
    const QString conversion = ServerConversionNote(layer, settings);
    const DuplexResult run = RunDuplex(
        layer, {settings.outputDevice, settings.inputDevice, settings.format}, sequence, hooks);
    ReportResults results;
    if (run.ok) {
        results = AnalyseRecording(layout, run.capture, settings.format);
        results.clockTied = run.clockTied;
        results.startGapMs = run.startGapMs;
        if (run.clockTied) NoteClockTie(&results);
    } else {
        results.settings = settings.sequence;
        results.format = settings.format;
        results.failure = run.failure;
    }
    results.serverConversion = conversion;
    results.source = QStringLiteral("%1 -> %2")
                         .arg(layer.OutputDeviceCaps(settings.outputDevice).name,
                              layer.InputDeviceCaps(settings.inputDevice).name);
    return results;
}

bool WriteSequenceWave(const QString& path, const SequenceSettings& settings, SampleFormat format,
                       QString* error) {
    const StereoSignal s = RenderSequence(MakeSequenceLayout(settings));
    const int bytes = format == SampleFormat::S16 ? 2 : format == SampleFormat::S24 ? 3 : 4;
    const uint32_t dataBytes = static_cast<uint32_t>(s.left.size() * 2 * bytes);
    QByteArray out;
    auto u32 = [&out](uint32_t v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto u16 = [&out](uint16_t v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    out.append("RIFF");
    u32(36 + dataBytes);
    out.append("WAVEfmt ");
    u32(16);
    u16(format == SampleFormat::F32 ? 3 : 1);
    u16(2);
    u32(static_cast<uint32_t>(s.rate));
    u32(static_cast<uint32_t>(s.rate * 2 * bytes));
    u16(static_cast<uint16_t>(2 * bytes));
    u16(static_cast<uint16_t>(8 * bytes));
    out.append("data");
    u32(dataBytes);
    out.reserve(out.size() + dataBytes);
    for (size_t n = 0; n < s.left.size(); ++n) {
        for (double v : {s.left[n], s.right[n]}) {
            const double q = QuantizeSample(v, format);
            char b[4];
            if (format == SampleFormat::F32) {
                qToLittleEndian(static_cast<float>(q), b);
            } else {
                const int32_t i =
                    static_cast<int32_t>(std::lround(q * (bytes == 2 ? 32768.0 : 8388608.0)));
                qToLittleEndian(i, b);
            }
            out.append(b, bytes);
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

ReportResults AnalyseSequenceWave(const QString& path, double levelDbfs) {
    WaveContents wave;
    QString error;
    ReportResults results;
    results.source = path;
    if (!ReadWaveFile(path, &wave, &error)) {
        results.failure = error;
        return results;
    }
    SequenceSettings settings;
    settings.rate = static_cast<int>(wave.sampleRate);
    settings.levelDbfs = levelDbfs;
    StereoSignal capture;
    capture.rate = settings.rate;
    capture.left.assign(wave.samples[0].begin(), wave.samples[0].end());
    const auto& right = wave.channels == 2 ? wave.samples[1] : wave.samples[0];
    capture.right.assign(right.begin(), right.end());
    const SampleFormat format = wave.isFloat     ? SampleFormat::F32
                                : wave.bits > 16 ? SampleFormat::S24
                                                 : SampleFormat::S16;
    results = AnalyseRecording(MakeSequenceLayout(settings), capture, format);
    results.source = path;
    if (wave.truncated && results.ok)
        results.failure = QStringLiteral("The file ends before its header says it does.");
    return results;
}
