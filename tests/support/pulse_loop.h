// For tests on the real loop of a sound server: PulseAudio (scripts/audio-loop)
// or PipeWire with its Pulse server (scripts/pipewire-loop), as
// TONALYX_AUDIO_SERVER says ("pipewire"; anything else is PulseAudio). Starts
// the loop when no server answers, and finds a device by its server name.
// The server's folder is TONALYX_PIPEWIRE_RUNTIME (PipeWire) or
// TONALYX_AUDIO_RUNTIME (PulseAudio) when set, else an XDG_RUNTIME_DIR that is
// already set (a private server), else the loop's default folder.
#pragma once

#include "audio/pulse/pulse_wave_devices.h"

#include <QByteArray>
#include <QProcess>

#include <cstdlib>
#include <cstring>

// Whether the tests run on PipeWire.
inline bool OnPipeWire() {
    const char* server = std::getenv("TONALYX_AUDIO_SERVER");
    return server && std::strcmp(server, "pipewire") == 0;
}

// The variable that names the loop's folder for the server in use.
inline const char* LoopRuntimeVariable() {
    return OnPipeWire() ? "TONALYX_PIPEWIRE_RUNTIME" : "TONALYX_AUDIO_RUNTIME";
}

// The folder of the loop's server, as the header comment says.
inline QByteArray PulseLoopRuntimeDir() {
    const char* loop = std::getenv(LoopRuntimeVariable());
    if (loop && *loop) return loop;
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && *xdg) return xdg;
    return OnPipeWire() ? "/tmp/tonalyx-pipewire" : "/tmp/tonalyx-pulse";
}

// Whether a server answers in XDG_RUNTIME_DIR.
inline bool PulseServerAnswers() {
    QProcess pactl;
    pactl.setStandardOutputFile(QProcess::nullDevice());
    pactl.setStandardErrorFile(QProcess::nullDevice());
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    return pactl.waitForFinished(10000) && pactl.exitStatus() == QProcess::NormalExit &&
           pactl.exitCode() == 0;
}

// Points XDG_RUNTIME_DIR at the loop's server and starts it there if needed.
inline void EnsurePulseLoop() {
    const QByteArray runtime = PulseLoopRuntimeDir();
    setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    if (!PulseServerAnswers()) {
        setenv(LoopRuntimeVariable(), runtime.constData(), 1);  // the script's folder
        QProcess::execute(OnPipeWire() ? QStringLiteral(TONALYX_SOURCE_DIR "/scripts/pipewire-loop")
                                       : QStringLiteral(TONALYX_SOURCE_DIR "/scripts/audio-loop"),
                          {});
    }
}

// Device number of the server's device with this name ("loop", "mic1"), or -1.
inline int FindPulseDevice(bool input, const QByteArray& id) {
    const QStringList ids = input ? tonalyx::audio::PulseDevices().InputDeviceIds()
                                  : tonalyx::audio::PulseDevices().OutputDeviceIds();
    return static_cast<int>(ids.indexOf(QString::fromUtf8(id)));
}
