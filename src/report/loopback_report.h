// The loopback report from start to end: the sequence for the chosen rate and
// level, the full-duplex run on two devices, and the analysis; or the
// analysis of a recording made elsewhere; and the sequence as a WAVE file.
// Any thread but the pump's; no widgets.
#pragma once

#include "report/duplex_run.h"
#include "report/report_results.h"
#include "report/test_sequence.h"

struct ReportSettings {
    SequenceSettings sequence;
    SampleFormat format = SampleFormat::S16;
    int outputDevice = 0;
    int inputDevice = 0;
};

// What the audio system will convert in a run with `settings`, from the
// devices' own formats as it reports them, in words ("the server converts
// 44100 -> 48000 Hz on the way to the playback device"); empty when it
// converts nothing or cannot tell.
QString ServerConversionNote(WaveDeviceLayer& layer, const ReportSettings& settings);

// Plays and records the sequence through `layer` and analyses the recording.
// A failed run comes back with ok false and the reason in failure.
ReportResults RunLoopbackReport(WaveDeviceLayer& layer, const ReportSettings& settings,
                                const DuplexHooks& hooks = {});

// Writes the sequence as a stereo WAVE file in `format` (PCM or IEEE float).
bool WriteSequenceWave(const QString& path, const SequenceSettings& sequence, SampleFormat format,
                       QString* error);

// Reads a recording of the sequence (any rate the sequence has, any format the
// WAVE reader takes; a mono file counts as both channels) and analyses it.
ReportResults AnalyseSequenceWave(const QString& path, double levelDbfs);
