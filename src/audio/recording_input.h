// The recording devices of inputs 1 and 2: listing, opening with two capture
// buffers of one block each, polling full buffers on the pump thread, closing.
// Open/close/list run on the UI thread and take the engine's lock; the
// ...Locked routines run inside the pump's tick (or with the lock held by
// their caller).
#pragma once

#include "core/engine.h"

#include <QStringList>

#include <cstdint>

namespace tonalyx::audio {

// Reads every recording device's caps into InputCaps (entry d + 1) and its
// name into the engine's inputNames. Takes the engine's lock.
void ListInputDevices(Engine& engine);
// Opens recording device `device` for input n (1, 2) at the engine's rate and
// starts capturing. Silently does nothing if the input is open or the
// device's caps entry has no format bit from 0x800 up. A device that does not
// take the engine's rate is refused with one message saying so; on another
// failure shows the layer's text and then "ErrorCode - <code>" (each after
// releasing the engine's lock).
void OpenInput(Engine& engine, int n, int device);
// Fills header i of input n and queues it to the device.
void QueueInputBufferLocked(Engine& engine, int n, int i);
// Hands every full capture buffer of input n (0 then 1) to the analysis and
// to a running recording, then queues it again. Pump thread.
void PollInputLocked(Engine& engine, int n);
// Splits capture buffer i of input n into SamplesLeft[n] / SamplesRight[n].
void CopyCaptureBlockLocked(Engine& engine, int n, int i);
// Stops and closes the device of input n; SourceName[n] keeps its name.
// Takes the engine's lock.
void CloseInput(Engine& engine, int n);

// True while input n is open on a stream that has failed for good (its
// device or the audio server went away). Takes the engine's lock.
bool InputBroken(Engine& engine, int n);

// The ids of the recording devices the engine's layer offers right now, in order.
QStringList InputDeviceIdsNow(const Engine& engine);

// The number of recording devices the engine's layer offers right now.
int InputDeviceCountNow(const Engine& engine);

}  // namespace tonalyx::audio
