// The channels' own health: swapped, dead, of inverted polarity, far below
// the level set, or with a DC offset, each said in words. A pure function of
// readings the analysis takes; any thread.
#pragma once

#include "report/report_results.h"

namespace tonalyx::report {

inline constexpr double DeadChannelDb = 60.0;   // below the level set: nothing comes back
inline constexpr double LowLevelDb = 20.0;      // below the level set: far too low
inline constexpr double DcOffsetLimit = 0.001;  // of full scale (-60 dBFS)

struct ChannelReadings {
    double levelDbfs[2] = {};
    bool toneHeard[2] = {true, true};   // the main tone rises above the noise
    double markerGain[2] = {1.0, 1.0};  // signed: the markers' amplitude on each channel
    double dcOffset[2] = {};            // mean of the silence, full scale 1.0
    // Power of the one-sided tones in each recorded channel while only the
    // left, and while only the right, played.
    double leftOnlyPower[2] = {};
    double rightOnlyPower[2] = {};
};

// `names`: what the texts call the two channels.
ChannelHealth AssessChannels(const ChannelReadings& readings, double setLevelDbfs,
                             const QString (&names)[2]);

}  // namespace tonalyx::report
