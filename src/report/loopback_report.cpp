// The report's three ways in: a device run, a WAVE file out, a WAVE file in.
#include "report/loopback_report.h"

#include "files/wave_reader.h"
#include "report/report_analysis.h"

#include <QSaveFile>
#include <QtEndian>

#include <cmath>

ReportResults RunLoopbackReport(WaveDeviceLayer& layer, const ReportSettings& settings,
                                const DuplexHooks& hooks) {
    const SequenceLayout layout = MakeSequenceLayout(settings.sequence);
    const StereoSignal sequence = RenderSequence(layout);
    const DuplexResult run = RunDuplex(
        layer, {settings.outputDevice, settings.inputDevice, settings.format}, sequence, hooks);
    ReportResults results;
    if (run.ok) {
        results = AnalyseRecording(layout, run.capture, settings.format);
    } else {
        results.settings = settings.sequence;
        results.format = settings.format;
        results.failure = run.failure;
    }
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
