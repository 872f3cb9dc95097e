// The playback device: listing, opening with two generator buffers of one
// block each, refilling finished buffers on the pump thread, volume, closing.
// Open/close/volume run on the UI thread and take AudioLock; RefillOutput runs
// inside the pump's tick.
#pragma once

#include <QStringList>

#include <cstdint>

// The names of the playback devices, item d = device d, as the playback combo
// box shows them; refilled by ListOutputDevices.
extern QStringList OutputDeviceNames;

// Reads every playback device's caps into OutputCaps (entry d + 1) and its
// name into OutputDeviceNames.
void ListOutputDevices();
// Opens playback device `device` (-1: the system's default) at the engine's
// rate and starts playing the first two generator blocks. Does nothing when
// already open. A device listed as not taking the engine's rate is refused
// with one message saying so; on another failure shows the layer's text
// (each after releasing AudioLock). After a
// successful open the caller puts GetOutputVolume() into the volume trackbar.
void OpenOutput(int device);
// Fills header `slot` and queues slot `slot` of GenBuffer to the device.
void QueueOutputBuffer(int slot);
// Regenerates, requeues and analyses every slot the device has finished.
// Pump thread.
void RefillOutput();
// The device's volume, 0..65535 (the right channel's); 0 while closed.
int32_t GetOutputVolume();
// Sets both channels to `volume` (0..65535); nothing while closed.
void SetOutputVolume(int32_t volume);
// Stops and closes the device; lets pending UI events run between the reset
// and the close, with AudioLock released.
void CloseOutput();

// True while the playback device is open on a stream that has failed for
// good (its device or the audio server went away). Takes AudioLock.
bool OutputBroken();

// How often the playback stream has run dry while sound was queued, since it
// was opened (0 while closed): each time the sound played has a gap. Takes
// AudioLock.
uint64_t OutputUnderruns();

// The ids of the playback devices the layer offers right now, in order.
QStringList OutputDeviceIdsNow();

// The number of playback devices the layer offers right now.
int OutputDeviceCountNow();
