// The recording devices of inputs 1 and 2: listing, opening with two capture
// buffers of one block each, polling full buffers on the pump thread, closing.
// Open/close/list run on the UI thread and take AudioLock; PollInput,
// CopyCaptureBlock and the requeueing run inside the pump's tick.
#pragma once

#include <QStringList>

#include <cstdint>

// The names of the recording devices, item d = device d, as both input combo
// boxes show them; refilled by ListInputDevices.
extern QStringList InputDeviceNames;
// Samples per capture buffer: one stereo block (8820 at 44100 Hz).
extern int32_t CaptureLength;
// Per input (1, 2): capture blocks handed to the analysis since the input was
// last opened, and the milliseconds it stayed open (set when it closes).
// Read by the program's --block-counts report.
extern int64_t CaptureBlocksHanded[3];
extern uint32_t InputOpenMilliseconds[3];

// Reads every recording device's caps into InputCaps (entry d + 1) and its
// name into InputDeviceNames.
void ListInputDevices();
// Opens recording device `device` for input n (1, 2) at the engine's rate and
// starts capturing. Silently does nothing if the input is open or the
// device's caps entry has no format bit from 0x800 up. A device that does not
// take the engine's rate is refused with one message saying so; on another
// failure shows the layer's text and then "ErrorCode - <code>" (each after
// releasing AudioLock).
void OpenInput(int n, int device);
// Fills header i of input n and queues it to the device.
void QueueInputBuffer(int n, int i);
// Hands every full capture buffer of input n (0 then 1) to the analysis and
// to a running recording, then queues it again. Pump thread.
void PollInput(int n);
// Splits capture buffer i of input n into SamplesLeft[n] / SamplesRight[n].
void CopyCaptureBlock(int n, int i);
// Stops and closes the device of input n; SourceName[n] keeps its name.
void CloseInput(int n);

// True while input n is open on a stream that has failed for good (its
// device or the audio server went away). Takes AudioLock.
bool InputBroken(int n);

// The ids of the recording devices the layer offers right now, in order.
QStringList InputDeviceIdsNow();

// The number of recording devices the layer offers right now.
int InputDeviceCountNow();
