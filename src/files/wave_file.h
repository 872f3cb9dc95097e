// The WAVE file of a running recording: its 44-byte header, creation, block
// appends and the final size patch. Opened and closed on the UI thread, appended
// on the pump thread; every routine here runs with AudioLock held.
#pragma once

#include "core/state.h"

#include <cstdint>

inline constexpr int WaveHeaderBytes = 44;
// One block of 16-bit stereo at 44100 Hz; a recording appends its engine's
// blocks (format.blockSamples * 2 bytes).
inline constexpr int RecordBlockBytes = 8820 * 2;
// Largest data size the 32-bit RIFF size (data + 36) can describe, in bytes.
inline constexpr uint64_t MaxWaveDataBytes = 4294967259ULL;

// The header last built for RecFile.
extern uint8_t WaveHeader[WaveHeaderBytes];
// Bytes of sample data the header describes. Unsigned: the RIFF fields are.
extern uint32_t WaveDataSize;

// Why the last append or close failed; None while all is well.
enum class WaveFault { None, WriteFailed, FileRemoved, SizeLimit };

// Fills WaveHeader from SampleRate and WaveDataSize.
void BuildWaveHeader();

// WaveDataSize = 0, builds the header, creates RecFile (replacing a file of
// that name) and writes the header. Returns 0, or the system's error number.
// A file whose header could not be written (disk full) is removed again, so
// no file that is not a WAVE file is left behind.
int OpenWaveFile();

// True while a file is open for recording.
bool WaveFileOpen();

// Appends `bytes` bytes at the end of the file, then rewrites the header so
// that it describes everything written so far (a crash loses at most the
// block being written). A thread of its own starts writing the file out to
// disk about once a second, never the caller. On a failed or short write, a removed file, or a
// block that would pass MaxWaveDataBytes, the recording stops at once: the file is finished as
// CloseWaveFile does, Recording is cleared and the fault is kept for
// TakeWaveFault. Allocates nothing.
WaveFault AppendWaveData(const void* data, int bytes);

// Sets the sizes from the file's real length (whole frames only), writes the
// header over the old one and closes the file. Does nothing when none is open.
void CloseWaveFile();

// The fault that stopped the last recording by itself, with the system's
// error number (0 for the size limit), once; None afterwards.
WaveFault TakeWaveFault(int* errorNumber);
// True while such a fault waits to be taken.
bool WaveFaultPending();

// Closes any open file without patching it and forgets a pending fault (tests).
void ResetWaveFile();
