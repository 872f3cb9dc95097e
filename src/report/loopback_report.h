// The loopback report from start to end: the sequence for the chosen rate and
// level (dithered unless asked not to), the full-duplex run on two devices,
// and the analysis; or the analysis of a recording made elsewhere; and the
// sequence as a WAVE file. Any thread but the pump's; no widgets.
#pragma once

#include "core/number_format.h"

#include "report/duplex_run.h"
#include "report/report_results.h"
#include "report/test_sequence.h"

#include <QStringList>

#include <vector>

namespace tonalyx::report {

struct ReportSettings {
    SequenceSettings sequence;
    SampleFormat format = SampleFormat::S16;
    bool dither = true;  // TPDF dither on the integer formats
    Weighting weighting = Weighting::A;
    int outputDevice = 0;
    int inputDevice = 0;
    // The device channels measured (from 1, in order); empty for the stereo
    // report on the first two.
    std::vector<int> channels;
    // How the results' texts and tables write numbers (the caller's engine's).
    NumberFormat numbers;

    bool ChosenChannels() const { return !channels.empty(); }
    // Channels the devices are opened with: two, or up to the highest chosen.
    int DeviceChannels() const;
    // The sequence for these settings (one crosstalk segment per chosen channel).
    SequenceSettings Sequence() const;
    // "ch1", "ch3", ... for the chosen channels.
    QStringList ChannelNames() const;
};

// What the audio system will convert in a run with `settings`, from the
// devices' own formats as it reports them, in words ("the server converts
// 44100 -> 48000 Hz on the way to the playback device"); empty when it
// converts nothing or cannot tell.
QString ServerConversionNote(audio::WaveDeviceLayer& layer, const ReportSettings& settings);

// Plays and records the sequence through `layer` and analyses the recording.
// A failed run comes back with ok false and the reason in failure.
ReportResults RunLoopbackReport(audio::WaveDeviceLayer& layer, const ReportSettings& settings,
                                const DuplexHooks& hooks = {});

// Writes the sequence as a stereo WAVE file in `format` (16-bit PCM in the
// plain header; 24-bit PCM and 32-bit float in the extensible one).
bool WriteSequenceWave(const QString& path, const ReportSettings& settings, QString* error);

// Reads a recording of the sequence (any rate the sequence has, any format the
// WAVE reader takes; a mono file counts as both channels) and analyses it.
// `settings` says how the sequence was played (format, dither) and how to
// weight the noise; its rate is the file's. A file with samples that are no
// numbers fails. A note on the file (its data chunk cut short, or only its
// start read) goes into the results' notes and into *fileNote.
ReportResults AnalyseSequenceWave(const QString& path, const ReportSettings& settings,
                                  QString* fileNote = nullptr);

// The run's particulars as of now: date, host, dither, weighting.
RunInfo CurrentRunInfo(const ReportSettings& settings);

}  // namespace tonalyx::report
