// Chooses which device layer an engine uses: the sound server's devices
// through libpulse, one chosen audio system's, every running system's, or the
// virtual loopback devices that live in the program. The choice is the
// engine's (engine.deviceLayer). UI thread, before any device is opened.
#pragma once

#include "core/engine.h"
#include "wave_device.h"

namespace tonalyx::audio {

// How the virtual devices' clock runs: in real time on a thread of its own
// (the program), or only when a test advances it by hand.
enum class VirtualClock { RealTime, Manual };

// Switches the engine to the virtual loopback devices (on = true) or back to
// the system devices, and sets how the virtual devices' clock runs. Closes
// nothing: call it while no device is open.
void UseVirtualAudio(Engine& engine, bool on = true, VirtualClock clock = VirtualClock::RealTime);
bool VirtualAudioActive(const Engine& engine);

// Uses the virtual devices, with a real-time clock, when no audio system offers
// a playback or a recording device. Returns true when it fell back,
// so that the caller can say so.
bool ChooseAudioBackend(Engine& engine);

struct AudioSystem;
// Uses the devices of `system` (audio_systems.h) from now on; nullptr goes
// back to the sound server's. Closes nothing: call it while no device is open.
void UseAudioSystem(Engine& engine, const AudioSystem* system);
// Uses the devices of every system that runs, a group per system
// (all_systems_devices.h): the window's lists when no system was chosen.
void UseAllAudioSystems(Engine& engine);
// The system whose devices are in use (the sound server's for all systems).
const AudioSystem& CurrentAudioSystem(const Engine& engine);

// The layer in use.
WaveDeviceLayer& WaveDevices(const Engine& engine);

// The rate `engine` runs at on the layer it uses: `requested` when it is not
// 0, else the layer's own one rate (a JACK server's), else 44100. The
// virtual devices run at whatever rate they are given: they are set to it
// (they are the process's one set). Call while no device is open.
uint32_t ChooseLiveRate(const Engine& engine, uint32_t requested);

}  // namespace tonalyx::audio
