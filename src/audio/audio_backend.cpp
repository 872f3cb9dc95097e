// Which device layer is in use: system devices or the virtual loopback.
#include "audio_backend.h"

#include "pulse/pulse_wave_devices.h"
#include "virtual_loopback.h"

#include <atomic>

namespace {
std::atomic<bool> VirtualInUse{false};
}

void UseVirtualAudio(bool on, VirtualClock clock) {
    if (on && clock == VirtualClock::RealTime)
        VirtualLoopback().StartRealTimeClock();
    else
        VirtualLoopback().StopRealTimeClock();
    VirtualInUse.store(on);
}

bool VirtualAudioActive() {
    return VirtualInUse.load();
}

bool ChooseAudioBackend() {
    if (VirtualAudioActive()) return false;
    PulseWaveDevices& system = PulseDevices();
    if (system.InputDeviceCount() > 0 || system.OutputDeviceCount() > 0) return false;
    UseVirtualAudio(true, VirtualClock::RealTime);
    return true;
}

WaveDeviceLayer& WaveDevices() {
    if (VirtualInUse.load()) return VirtualLoopback();
    return PulseDevices();
}
