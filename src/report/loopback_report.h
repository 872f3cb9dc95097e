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

// Plays and records the sequence through `layer` and analyses the recording.
// A failed run comes back with ok false and the reason in failure.
ReportResults RunLoopbackReport(WaveDeviceLayer& layer, const ReportSettings& settings,
                                const DuplexHooks& hooks = {});

// Writes the sequence as a stereo WAVE file in `format` (PCM or IEEE float).
bool WriteSequenceWave(const QString& path, const SequenceSettings& sequence, SampleFormat format,
                       QString* error);

// Reads a recording of the sequence (any rate the sequence has, any format the
// WAVE reader takes; a mono file counts as both channels) and analyses it.
// A file with samples that are no numbers fails. A note on the file (its
// data chunk cut short, or only its start read) goes into the results'
// notes and into *fileNote.
ReportResults AnalyseSequenceWave(const QString& path, double levelDbfs,
                                  QString* fileNote = nullptr);
