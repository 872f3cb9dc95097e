// The audio systems the program can use, in one table: each has a key (the
// command line's --backend), a name that its devices' names begin with, its
// device layer, and a look at whether it is running. Adding a system is its
// folder plus one line in the table (audio_systems.cpp).
// UI thread (or a command's thread).
#pragma once

#include "wave_device.h"

#include <QString>

#include <vector>

namespace tonalyx::audio {

struct AudioSystem {
    const char* key;    // "pulse", "jack", "alsa", "virtual"
    const char* label;  // what a person reads: "JACK"
    WaveDeviceLayer& (*layer)();
    // Empty when the system is running; else why it is not, in words.
    QString (*absentReason)();
    // What a running system says of itself beyond its devices (ALSA: the
    // priority its I/O threads get); nullptr or empty when nothing.
    QString (*note)() = nullptr;
};

const std::vector<AudioSystem>& AudioSystems();
// The system with `key`, or nullptr.
const AudioSystem* FindAudioSystem(const QString& key);
// The system whose devices' names begin with its label and ": " (JACK's),
// or the sound server's (whose names carry no prefix).
const AudioSystem& SystemOfDevice(const QString& name);
// The system whose layer `layer` is; the sound server's for a layer that is
// none of theirs (the one over every system, all_systems_devices.h).
const AudioSystem& SystemOfLayer(const WaveDeviceLayer& layer);
// The keys, joined by '|' (for help and messages).
QString AudioSystemKeys();

}  // namespace tonalyx::audio
