// The report's three ways in: a device run, a WAVE file out, a WAVE file in.
#include "report/loopback_report.h"

#include "files/output_file.h"
#include "files/wave_reader.h"
#include "report/report_analysis.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <vector>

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
    return WriteOutputFile(path, out, error);
}

namespace {

// A recording made elsewhere may start a while before the sequence does;
// what lies beyond this lead-in and the sequence's own recording length is
// not read, so a long file costs no more memory than a run does.
constexpr long long RecordingLeadInSeconds = 30;

// Reads at most `limit` frames of `reader` into `capture` (a mono file into
// both channels); false with the reason in *error.
bool ReadCapture(WaveFileReader& reader, long long limit, StereoSignal* capture,
                 QString* error) {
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

}  // namespace

ReportResults AnalyseSequenceWave(const QString& path, double levelDbfs, QString* fileNote) {
    WaveFileReader reader;
    QString error;
    ReportResults results;
    results.source = path;
    results.settings.levelDbfs = levelDbfs;
    if (!reader.Open(path, &error)) {
        results.failure = error;
        return results;
    }
    const WaveInfo& wave = reader.Info();
    SequenceSettings settings;
    settings.rate = static_cast<int>(wave.sampleRate);
    settings.levelDbfs = levelDbfs;
    results.settings = settings;
    const SequenceLayout layout = MakeSequenceLayout(settings);
    const long long limit =
        CaptureFrames(layout.frames, settings.rate) + RecordingLeadInSeconds * settings.rate;
    StereoSignal capture;
    capture.rate = settings.rate;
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
    const SampleFormat format = wave.isFloat     ? SampleFormat::F32
                                : wave.bits > 16 ? SampleFormat::S24
                                                 : SampleFormat::S16;
    results = AnalyseRecording(layout, capture, format);
    results.source = path;
    if (!results.ok) return results;
    QString note;
    if (wave.truncated)
        note = QStringLiteral(
                   "The file ends before its header says it does: %1 of %2 frames are there; "
                   "the figures come from those.")
                   .arg(wave.frames)
                   .arg(wave.statedFrames);
    else if (wave.frames == limit && reader.ExpectedFrames() > limit)
        note = QStringLiteral(
                   "Only the first %1 s of the file were read: the sequence and %2 s before it.")
                   .arg(static_cast<double>(limit) / settings.rate, 0, 'f', 1)
                   .arg(RecordingLeadInSeconds);
    if (!note.isEmpty()) {
        results.notes.push_back({QStringLiteral("the recording"), note, 0,
                                 static_cast<double>(wave.frames) / settings.rate});
        if (fileNote) *fileNote = note;
    }
    return results;
}
