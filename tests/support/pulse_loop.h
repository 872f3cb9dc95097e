// For tests on the real PulseAudio loop (scripts/audio-loop): starts the loop
// when no daemon answers, and finds a system device by its PulseAudio name.
// The daemon's folder is TONALYX_AUDIO_RUNTIME when set, else an
// XDG_RUNTIME_DIR that is already set (a private daemon), else the loop's
// default folder.
#pragma once

#include "audio/pulse/pulse_wave_devices.h"

#include <QByteArray>
#include <QProcess>

#include <cstdlib>

// The folder of the loop's daemon, as the header comment says.
inline QByteArray PulseLoopRuntimeDir() {
    const char* loop = std::getenv("TONALYX_AUDIO_RUNTIME");
    if (loop && *loop) return loop;
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg) return xdg;
    return "/tmp/tonalyx-pulse";
}

// Points XDG_RUNTIME_DIR at the loop's daemon and starts it there if needed.
inline void EnsurePulseLoop() {
    const QByteArray runtime = PulseLoopRuntimeDir();
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    if (QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("info")}) != 0) {
        setenv("TONALYX_AUDIO_RUNTIME", runtime.constData(), 1);  // the script's folder
        QProcess::execute(QStringLiteral(TONALYX_SOURCE_DIR "/scripts/audio-loop"), {});
    }
}

// Device number of the server's device with this name ("loop", "mic1"), or -1.
inline int FindPulseDevice(bool input, const QByteArray& id) {
    const QStringList ids =
        input ? PulseDevices().InputDeviceIds() : PulseDevices().OutputDeviceIds();
    return static_cast<int>(ids.indexOf(QString::fromUtf8(id)));
}
