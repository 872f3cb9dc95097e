// The playback device: listing, opening with two generator buffers of one
// block each, refilling finished buffers on the pump thread, volume, closing.
// Open/close/volume run on the UI thread and take the engine's lock; the
// ...Locked routines run inside the pump's tick (or with the lock held by
// their caller).
#pragma once

#include "core/engine.h"

#include <QStringList>

#include <cstdint>

namespace tonalyx::audio {

// Reads every playback device's caps into OutputCaps (entry d + 1) and its
// name into the engine's outputNames. Takes the engine's lock.
void ListOutputDevices(Engine& engine);
// Opens playback device `device` (-1: the system's default) at the engine's
// rate and starts playing the first two generator blocks. Does nothing when
// already open. A device listed as not taking the engine's rate is refused
// with one message saying so; on another failure shows the layer's text
// (each after releasing the engine's lock). After a
// successful open the caller puts GetOutputVolume() into the volume trackbar.
void OpenOutput(Engine& engine, int device);
// Fills header `slot` and queues slot `slot` of GenBuffer to the device.
void QueueOutputBufferLocked(Engine& engine, int slot);
// Regenerates, requeues and analyses every slot the device has finished.
// Pump thread.
void RefillOutputLocked(Engine& engine);
// The device's volume, 0..65535 (the right channel's); 0 while closed.
// Takes the engine's lock, as do the four below.
int32_t GetOutputVolume(Engine& engine);
// Sets both channels to `volume` (0..65535); nothing while closed.
void SetOutputVolume(Engine& engine, int32_t volume);
// Stops and closes the device; lets pending UI events run between the reset
// and the close, with the lock released.
void CloseOutput(Engine& engine);

// True while the playback device is open on a stream that has failed for
// good (its device or the audio server went away).
bool OutputBroken(Engine& engine);

// How often the playback stream has run dry while sound was queued, since it
// was opened (0 while closed): each time the sound played has a gap.
uint64_t OutputUnderruns(Engine& engine);

// The ids of the playback devices the engine's layer offers right now, in order.
QStringList OutputDeviceIdsNow(const Engine& engine);

// The number of playback devices the engine's layer offers right now.
int OutputDeviceCountNow(const Engine& engine);

}  // namespace tonalyx::audio
