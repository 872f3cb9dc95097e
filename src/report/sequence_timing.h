// Where the sequence's chirp markers came back in a recording, and the clock
// that maps the sequence onto it: each marker is found by correlation and
// then placed to a small fraction of a frame by fitting the known chirp; the
// clock (offset and ratio) is fitted through them, with the whole frames a
// dropped or repeated stretch moved the later markers by kept apart, so that
// such an event is never read as a clock drift. Pure functions; any thread.
#pragma once

#include "report/test_sequence.h"

#include <QString>

#include <vector>

namespace tonalyx::report {

struct FoundMarker {
    int index = 0;          // which marker of the layout
    double frame = 0.0;     // capture frame of its start
    double strength = 0.0;  // its correlation peak, both channels together
    double gain[2] = {};    // its amplitude in each channel relative to the played one (signed)
    long long lag = 0;      // whole frames the path gained (+) or lost (-) before it
};

struct SequenceTiming {
    bool ok = false;
    QString failure;
    std::vector<FoundMarker> markers;
    bool markerMissing = false;
    double intercept = 0.0;  // capture frame of sequence frame 0, before any event
    double ratio = 1.0;      // capture frames per sequence frame

    // Capture frame of sequence frame `frame` with `lag` whole frames gained.
    double CaptureFrame(double frame, long long lag = 0) const {
        return intercept + static_cast<double>(lag) + ratio * frame;
    }
    // The lag at marker `index` (that of the nearest found marker before it).
    long long LagAt(int index) const;
    // The found marker `index`, or null.
    const FoundMarker* Marker(int index) const;
};

// Finds the markers in `capture` and fits the clock. Fails in words when the
// recording holds no marker, or only one.
SequenceTiming FindSequenceTiming(const SequenceLayout& layout, const StereoSignal& capture);

}  // namespace tonalyx::report
