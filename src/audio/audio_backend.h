// Chooses which device layer the program uses: the sound server's devices
// through libpulse, or the virtual loopback devices that live in the program.
// UI thread, before any device is opened.
#pragma once

#include "wave_device.h"

// How the virtual devices' clock runs: in real time on a thread of its own
// (the program), or only when a test advances it by hand.
enum class VirtualClock { RealTime, Manual };

// Switches to the virtual loopback devices (on = true) or back to the system
// devices. Closes nothing: call it while no device is open.
void UseVirtualAudio(bool on = true, VirtualClock clock = VirtualClock::RealTime);
bool VirtualAudioActive();

// Uses the virtual devices, with a real-time clock, when no audio system offers
// a playback or a recording device. Returns true when it fell back,
// so that the caller can say so.
bool ChooseAudioBackend();

struct AudioSystem;
// Uses the devices of `system` (audio_systems.h) from now on; nullptr goes
// back to the sound server's. Closes nothing: call it while no device is open.
void UseAudioSystem(const AudioSystem* system);
// Uses the devices of every system that runs, a group per system
// (all_systems_devices.h): the window's lists when no system was chosen.
void UseAllAudioSystems();
// The system whose devices are in use (the sound server's for all systems).
const AudioSystem& CurrentAudioSystem();

// The layer in use.
WaveDeviceLayer& WaveDevices();

// The rate the live engine runs at on the layer in use: `requested` when it is
// not 0, else the layer's own one rate (a JACK server's), else 44100. The
// virtual devices run at whatever rate they are given: they are set to it.
// Call while no device is open.
uint32_t ChooseLiveRate(uint32_t requested);
