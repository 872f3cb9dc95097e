// For tests on the real PulseAudio loop (scripts/audio-loop): starts the loop
// when no daemon answers, and finds a system device by its PulseAudio name.
#pragma once

#include "audio/audio_io_thread.h"

#include <QAudioDevice>
#include <QByteArray>
#include <QMediaDevices>
#include <QProcess>

#include <cstdlib>

// Points XDG_RUNTIME_DIR at the loop's daemon and starts it if needed.
inline void EnsurePulseLoop() {
    const char* runtime = std::getenv("TONALYX_AUDIO_RUNTIME");
    setenv("XDG_RUNTIME_DIR", runtime ? runtime : "/tmp/tonalyx-pulse", 1);
    if (QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("info")}) != 0)
        QProcess::execute(QStringLiteral(TONALYX_SOURCE_DIR "/scripts/audio-loop"), {});
}

// Device number of the system device with this name ("loop", "mic1"), or -1.
inline int FindPulseDevice(bool input, const QByteArray& id) {
    int index = -1;
    AudioIoThread::Instance().Run([&] {
        const QList<QAudioDevice> devices =
            input ? QMediaDevices::audioInputs() : QMediaDevices::audioOutputs();
        for (int i = 0; i < devices.size(); ++i)
            if (devices[i].id() == id) index = i;
    });
    return index;
}
