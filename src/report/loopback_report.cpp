// The report's three ways in: a device run, a WAVE file out, a WAVE file in.
#include "report/loopback_report.h"

#include "audio/audio_backend.h"
#include "files/wave_reader.h"
#include "report/report_analysis.h"
#include "report/sequence_wave.h"

#include <QSysInfo>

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

}  // namespace

ReportResults RunLoopbackReport(WaveDeviceLayer& layer, const ReportSettings& settings,
                                const DuplexHooks& hooks) {
    const SequenceLayout layout = MakeSequenceLayout(settings.sequence);
    // The sequence leaves already in the devices' format, so what is
    // played is known sample for sample.
    const StereoSignal sequence = PlayedSequence(layout, settings.format, settings.dither);
    const DuplexResult run = RunDuplex(
        layer, {settings.outputDevice, settings.inputDevice, settings.format}, sequence, hooks);
    ReportResults results;
    if (run.ok) {
        results = AnalyseRecording(layout, run.capture, AnalysisFor(settings, settings.format));
    } else {
        results.settings = settings.sequence;
        results.format = settings.format;
        results.failure = run.failure;
    }
    const QString system = VirtualAudioActive() ? QStringLiteral("virtual")
                                                : QStringLiteral("PulseAudio (Qt Multimedia)");
    results.run = CurrentRunInfo(settings);
    results.run.playback = {layer.OutputDeviceCaps(settings.outputDevice).name, system};
    results.run.recording = {layer.InputDeviceCaps(settings.inputDevice).name, system};
    results.source = QStringLiteral("%1 -> %2").arg(results.run.playback.name,
                                                   results.run.recording.name);
    return results;
}

bool WriteSequenceWave(const QString& path, const ReportSettings& settings, QString* error) {
    const SequenceLayout layout = MakeSequenceLayout(settings.sequence);
    return WriteStereoWave(path, PlayedSequence(layout, settings.format, settings.dither),
                           settings.format, error);
}

ReportResults AnalyseSequenceWave(const QString& path, const ReportSettings& settings) {
    WaveContents wave;
    QString error;
    ReportResults results;
    results.source = path;
    if (!ReadWaveFile(path, &wave, &error)) {
        results.failure = error;
        results.run = CurrentRunInfo(settings);
        results.run.recording = {path, QStringLiteral("file")};
        return results;
    }
    ReportSettings asRecorded = settings;
    asRecorded.sequence.rate = static_cast<int>(wave.sampleRate);
    StereoSignal capture;
    capture.rate = asRecorded.sequence.rate;
    capture.left.assign(wave.samples[0].begin(), wave.samples[0].end());
    const auto& right = wave.channels == 2 ? wave.samples[1] : wave.samples[0];
    capture.right.assign(right.begin(), right.end());
    const SampleFormat recorded = wave.isFloat     ? SampleFormat::F32
                                  : wave.bits > 16 ? SampleFormat::S24
                                                   : SampleFormat::S16;
    results = AnalyseRecording(MakeSequenceLayout(asRecorded.sequence), capture,
                               AnalysisFor(asRecorded, recorded));
    results.source = path;
    results.run = CurrentRunInfo(asRecorded);
    results.run.recording = {path, QStringLiteral("file")};
    if (wave.truncated && results.ok)
        results.failure = QStringLiteral("The file ends before its header says it does.");
    return results;
}
