// Whether a playback device and a recording device can form a loop at all,
// judged from what the audio system says of them: a silent null source hears
// no playback device, and a sink's monitor hears only its own sink. Used
// before a loopback run starts, so that a pair that can never carry the test
// sequence is refused at once instead of failing after the whole run.
// Any thread; pure.
#pragma once

#include <QString>

namespace tonalyx::audio {

class WaveDeviceLayer;

// What is known of one device: the audio system's id and the name shown.
struct LoopEnd {
    QString id;
    QString name;
};

// Empty when the pair may form a loop (a cable or a routing the program
// cannot see may connect them); otherwise one line saying why it cannot.
QString LoopPairProblem(const LoopEnd& playback, const LoopEnd& recording);
// The same for devices of the layer, by number.
QString LoopPairProblem(WaveDeviceLayer& layer, int output, int input);

}  // namespace tonalyx::audio
