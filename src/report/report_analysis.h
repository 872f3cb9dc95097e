// The loopback report's analysis: finds the markers in a recording of the test
// sequence, measures latency and clock drift from them and from the main tone,
// measures every figure on its segment, and raises the health flags. Any
// thread; allocates freely (it runs once, after the recording).
#pragma once

#include "report/report_results.h"
#include "report/test_sequence.h"

// `capture` holds the recording (full scale 1.0) at the sequence's nominal rate,
// frame 0 at the moment the sequence started to play (or anywhere before its
// first marker, for a recording made elsewhere). `format` is the recording's
// sample format (it sets the clipping threshold).
ReportResults AnalyseRecording(const SequenceLayout& layout, const StereoSignal& capture,
                               SampleFormat format);
