// The registration table of the audio systems.
#include "audio_systems.h"

#include "alsa/alsa_wave_devices.h"
#include "jack/jack_wave_devices.h"
#include "pulse/pulse_wave_devices.h"
#include "audio/virtual/virtual_loopback.h"

#include <QStringList>

namespace tonalyx::audio {

namespace {

WaveDeviceLayer& PulseLayer() { return PulseDevices(); }

QString PulseAbsentReason() {
    PulseWaveDevices& layer = PulseDevices();
    if (layer.InputDeviceCount() > 0 || layer.OutputDeviceCount() > 0) return {};
    return QStringLiteral("no sound server answers, or it offers no device");
}

WaveDeviceLayer& VirtualLayer() { return VirtualLoopback(); }

QString AlwaysThere() { return {}; }

WaveDeviceLayer& JackLayer() { return JackDevices(); }

WaveDeviceLayer& AlsaLayer() { return AlsaDevices(); }

}  // namespace

const std::vector<AudioSystem>& AudioSystems() {
    static const std::vector<AudioSystem> systems = {
        {"pulse", "PulseAudio/PipeWire", PulseLayer, PulseAbsentReason},
        {"jack", "JACK", JackLayer, JackAbsentReason},
        {"alsa", "ALSA", AlsaLayer, AlsaAbsentReason, AlsaSystemNote},
        {"virtual", "virtual", VirtualLayer, AlwaysThere},
    };
    return systems;
}

const AudioSystem* FindAudioSystem(const QString& key) {
    for (const AudioSystem& system : AudioSystems())
        if (key == QLatin1String(system.key)) return &system;
    return nullptr;
}

const AudioSystem& SystemOfDevice(const QString& name) {
    for (const AudioSystem& system : AudioSystems())
        if (name.startsWith(QLatin1String(system.label) + QStringLiteral(": "))) return system;
    return *FindAudioSystem(QStringLiteral("pulse"));
}

const AudioSystem& SystemOfLayer(const WaveDeviceLayer& layer) {
    for (const AudioSystem& system : AudioSystems())
        if (&system.layer() == &layer) return system;
    return *FindAudioSystem(QStringLiteral("pulse"));
}

QString AudioSystemKeys() {
    QStringList keys;
    for (const AudioSystem& system : AudioSystems()) keys << QLatin1String(system.key);
    return keys.join(QLatin1Char('|'));
}

}  // namespace tonalyx::audio
