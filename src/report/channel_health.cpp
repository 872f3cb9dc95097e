// Findings from the readings, in plain words.
#include "report/channel_health.h"

#include <cmath>

namespace tonalyx::report {

ChannelHealth AssessChannels(const ChannelReadings& r, double setLevelDbfs,
                             const QString (&names)[2]) {
    ChannelHealth h;
    h.swapped =
        r.leftOnlyPower[1] > r.leftOnlyPower[0] && r.rightOnlyPower[0] > r.rightOnlyPower[1];
    if (h.swapped)
        h.texts << QStringLiteral(
            "The channels are swapped: what is played on the left comes back on the right "
            "and the other way round, so crosstalk cannot be told.");
    for (int c = 0; c < 2; ++c) {
        const double below = setLevelDbfs - r.levelDbfs[c];
        h.dead[c] = !r.toneHeard[c] || below > DeadChannelDb;
        if (h.dead[c]) {
            h.texts << QStringLiteral(
                           "The %1 channel is dead: the %2 Hz tone does not come back on it.")
                           .arg(names[c])
                           .arg(ReportToneHz);
            continue;
        }
        h.lowLevel[c] = below > LowLevelDb;
        if (h.lowLevel[c])
            h.texts << QStringLiteral(
                           "The %1 channel comes back %2 dB below the level set (%3 dBFS): "
                           "look at the gain of the path.")
                           .arg(names[c])
                           .arg(below, 0, 'f', 1)
                           .arg(setLevelDbfs, 0, 'f', 1);
        h.polarityInverted[c] = r.markerGain[c] < 0.0;
        if (h.polarityInverted[c])
            h.texts << QStringLiteral(
                           "The %1 channel's polarity is inverted: it comes back upside down.")
                           .arg(names[c]);
    }
    for (int c = 0; c < 2; ++c) {
        h.dcOffset[c] = std::abs(r.dcOffset[c]) > DcOffsetLimit;
        if (h.dcOffset[c])
            h.texts << QStringLiteral(
                           "The %1 channel has a DC offset of %2 % of full scale (%3 dBFS).")
                           .arg(names[c])
                           .arg(100.0 * r.dcOffset[c], 0, 'f', 2)
                           .arg(20.0 * std::log10(std::abs(r.dcOffset[c])), 0, 'f', 1);
    }
    return h;
}

}  // namespace tonalyx::report
