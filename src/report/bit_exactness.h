// Whether a recording equals, sample for sample, what was played: checked
// when the path looks transparent (unity gain, one clock, a whole-frame
// delay, no event), with the count of differing samples and the largest
// difference in steps of the played format. A pure function; any thread.
#pragma once

#include "report/report_results.h"

namespace tonalyx::report {

struct TransparencyReadings {
    double levelDbfs[2] = {};
    double playedLevelDbfs = 0.0;  // the played sequence's own tone level
    double driftPpm = 0.0;
    double latencyFrames = 0.0;
    bool events = false;
    bool swapped = false;
    bool inverted = false;
};

// True when the readings let the path pass for transparent, so that the
// comparison is worth making (the level within 0.1 dB of the one set).
bool TransparentAtSight(const TransparencyReadings& readings);

// `played` from sequence frame 0; `capture` holds it `latencyFrames` later.
BitExactness CompareWithPlayed(const StereoSignal& played, const StereoSignal& capture,
                               SampleFormat playedFormat, const TransparencyReadings& readings);

}  // namespace tonalyx::report
