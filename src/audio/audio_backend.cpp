// Which device layer an engine uses: system devices or the virtual loopback.
#include "audio_backend.h"

#include "all_systems_devices.h"
#include "audio_systems.h"
#include "pulse/pulse_wave_devices.h"
#include "audio/virtual/virtual_loopback.h"
#include "core/stream_format.h"

namespace tonalyx::audio {

void UseAllAudioSystems(Engine& engine) {
    UseAudioSystem(engine, nullptr);
    engine.deviceLayer.allSystems = true;
}

void UseAudioSystem(Engine& engine, const AudioSystem* system) {
    const bool isVirtual = system && QLatin1String(system->key) == QLatin1String("virtual");
    UseVirtualAudio(engine, isVirtual, VirtualClock::RealTime);
    engine.deviceLayer.system = isVirtual ? nullptr : system;
    engine.deviceLayer.allSystems = false;
}

const AudioSystem& CurrentAudioSystem(const Engine& engine) {
    if (const AudioSystem* chosen = engine.deviceLayer.system) return *chosen;
    return *FindAudioSystem(engine.deviceLayer.virtualDevices ? QStringLiteral("virtual")
                                                              : QStringLiteral("pulse"));
}

void UseVirtualAudio(Engine& engine, bool on, VirtualClock clock) {
    // The virtual devices are the process's one set, with their one clock.
    if (on && clock == VirtualClock::RealTime)
        VirtualLoopback().StartRealTimeClock();
    else
        VirtualLoopback().StopRealTimeClock();
    engine.deviceLayer.virtualDevices = on;
}

bool VirtualAudioActive(const Engine& engine) { return engine.deviceLayer.virtualDevices; }

bool ChooseAudioBackend(Engine& engine) {
    if (VirtualAudioActive(engine) || engine.deviceLayer.system) return false;
    WaveDeviceLayer& all = AllSystems();
    if (all.InputDeviceCount() > 0 || all.OutputDeviceCount() > 0) return false;
    UseVirtualAudio(engine, true, VirtualClock::RealTime);
    return true;
}

uint32_t ChooseLiveRate(const Engine& engine, uint32_t requested) {
    if (VirtualAudioActive(engine)) {
        const uint32_t rate = requested ? requested : DefaultRate;
        VirtualLoopback().SetRate(rate);
        return rate;
    }
    if (requested) return requested;
    const uint32_t own = WaveDevices(engine).FixedRate();
    return own ? own : DefaultRate;
}

WaveDeviceLayer& WaveDevices(const Engine& engine) {
    const DeviceLayerChoice& choice = engine.deviceLayer;
    if (choice.virtualDevices) return VirtualLoopback();
    if (const AudioSystem* chosen = choice.system) return chosen->layer();
    if (choice.allSystems) return AllSystems();
    return PulseDevices();
}

}  // namespace tonalyx::audio
