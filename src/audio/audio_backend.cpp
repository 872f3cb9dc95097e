// Which device layer is in use: system devices or the virtual loopback.
#include "audio_backend.h"

#include "all_systems_devices.h"
#include "audio_systems.h"
#include "pulse/pulse_wave_devices.h"
#include "audio/virtual/virtual_loopback.h"
#include "core/stream_format.h"

#include <atomic>

namespace {
std::atomic<bool> VirtualInUse{false};
// The system chosen with UseAudioSystem; nullptr: the sound server (or the
// virtual devices, as UseVirtualAudio says).
std::atomic<const AudioSystem*> Chosen{nullptr};
std::atomic<bool> AllInUse{false};
}  // namespace

void UseAllAudioSystems() {
    UseAudioSystem(nullptr);
    AllInUse.store(true);
}

void UseAudioSystem(const AudioSystem* system) {
    const bool isVirtual = system && QLatin1String(system->key) == QLatin1String("virtual");
    UseVirtualAudio(isVirtual, VirtualClock::RealTime);
    Chosen.store(isVirtual ? nullptr : system);
    AllInUse.store(false);
}

const AudioSystem& CurrentAudioSystem() {
    if (const AudioSystem* chosen = Chosen.load()) return *chosen;
    return *FindAudioSystem(VirtualInUse.load() ? QStringLiteral("virtual")
                                                : QStringLiteral("pulse"));
}

void UseVirtualAudio(bool on, VirtualClock clock) {
    if (on && clock == VirtualClock::RealTime)
        VirtualLoopback().StartRealTimeClock();
    else
        VirtualLoopback().StopRealTimeClock();
    VirtualInUse.store(on);
}

bool VirtualAudioActive() { return VirtualInUse.load(); }

bool ChooseAudioBackend() {
    if (VirtualAudioActive() || Chosen.load()) return false;
    WaveDeviceLayer& all = AllSystems();
    if (all.InputDeviceCount() > 0 || all.OutputDeviceCount() > 0) return false;
    UseVirtualAudio(true, VirtualClock::RealTime);
    return true;
}

uint32_t ChooseLiveRate(uint32_t requested) {
    if (VirtualAudioActive()) {
        const uint32_t rate = requested ? requested : tonalyx::DefaultRate;
        VirtualLoopback().SetRate(rate);
        return rate;
    }
    if (requested) return requested;
    const uint32_t own = WaveDevices().FixedRate();
    return own ? own : tonalyx::DefaultRate;
}

WaveDeviceLayer& WaveDevices() {
    if (VirtualInUse.load()) return VirtualLoopback();
    if (const AudioSystem* chosen = Chosen.load()) return chosen->layer();
    if (AllInUse.load()) return AllSystems();
    return PulseDevices();
}
