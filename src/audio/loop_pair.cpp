#include "audio/loop_pair.h"

#include "audio/wave_device.h"

namespace tonalyx::audio {

namespace {

// The name PulseAudio and PipeWire give a null source: it records silence.
const QString NullSourceName = QStringLiteral("Null Input");
// A sink's monitor source is the sink's id with this ending.
const QString MonitorEnding = QStringLiteral(".monitor");

}  // namespace

QString LoopPairProblem(const LoopEnd& playback, const LoopEnd& recording) {
    if (recording.name.compare(NullSourceName, Qt::CaseInsensitive) == 0)
        return QStringLiteral(
                   "The recording device '%1' is a silent null source: no playback device "
                   "reaches it. Choose the recording device that '%2' is connected to.")
            .arg(recording.name, playback.name);
    if (recording.id.endsWith(MonitorEnding)) {
        const QString sink = recording.id.chopped(MonitorEnding.size());
        if (!playback.id.isEmpty() && sink != playback.id)
            return QStringLiteral(
                       "The recording device '%1' hears only its own playback device, not "
                       "'%2'.")
                .arg(recording.name, playback.name);
    }
    return {};
}

QString LoopPairProblem(WaveDeviceLayer& layer, int output, int input) {
    const QStringList outputIds = layer.OutputDeviceIds();
    const QStringList inputIds = layer.InputDeviceIds();
    const LoopEnd playback{output >= 0 && output < outputIds.size() ? outputIds[output] : QString(),
                           layer.OutputDeviceCaps(output).name};
    const LoopEnd recording{input >= 0 && input < inputIds.size() ? inputIds[input] : QString(),
                            layer.InputDeviceCaps(input).name};
    return LoopPairProblem(playback, recording);
}

}  // namespace tonalyx::audio
