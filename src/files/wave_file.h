// The WAVE file of a running recording: its 44-byte header, creation, block
// appends and the final size patch, and what the engine keeps of it
// (engine.recordingFile). Opened and closed on the UI thread, appended on the
// pump thread; every ...Locked routine here runs with the engine's lock held.
#pragma once

#include "core/engine.h"
#include "core/periodic_timer.h"

#include <atomic>
#include <cstdint>

namespace tonalyx::files {

inline constexpr int WaveHeaderBytes = 44;
// One block of 16-bit stereo at 44100 Hz; a recording appends its engine's
// blocks (format.blockSamples * 2 bytes).
inline constexpr int RecordBlockBytes = 8820 * 2;
// Largest data size the 32-bit RIFF size (data + 36) can describe, in bytes.
inline constexpr uint64_t MaxWaveDataBytes = 4294967259ULL;

// Why the last append or close failed; None while all is well.
enum class WaveFault { None, WriteFailed, FileRemoved, SizeLimit };

// The recorder's file: made with the engine's first recording and kept (its
// write-out thread with it) until the engine goes. Under the engine's lock,
// except the write-out thread's own descriptor.
struct RecordingFile {
    RecordingFile() = default;
    ~RecordingFile();  // stops the write-out and closes what is still open
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;

    uint8_t header[WaveHeaderBytes] = {};  // the header last built
    uint32_t dataSize = 0;  // bytes of sample data it describes; unsigned as the RIFF fields
    int descriptor = -1;    // the open recording, -1 if none
    WaveFault pendingFault = WaveFault::None;  // kept until the UI thread takes it
    int pendingErrno = 0;
    // InputLostFrames of the recorded inputs when the recording started, and
    // when a write fault stopped it.
    int64_t lostAtStart = 0, lostAtFault = 0;

    // The write-out to disk runs on a thread of its own, once a second, so
    // that slow media never hold up the pump (which appends under the lock).
    // The recording hands that thread a duplicate descriptor of its file
    // through one atomic slot; the thread alone closes the descriptors it took.
    static constexpr int NoChange = -2;    // slot value: nothing new
    static constexpr int FileClosed = -3;  // slot value: the recording ended
    std::atomic<int> writeOutSlot{NoChange};
    int writeOutFd = -1;  // the write-out thread's own descriptor
    PeriodicTimer writeOut;
};

// The 44-byte header of a WAVE file of `dataSize` bytes of 16-bit stereo
// samples at `sampleRate` into `header`.
void BuildWaveHeader(uint8_t* header, uint32_t sampleRate, uint32_t dataSize);

// The engine's recording file, made when it has none yet (UI thread, lock held).
RecordingFile& RecordingFileLocked(Engine& engine);

// WaveDataSize = 0, builds the header, creates RecFile (replacing a file of
// that name) and writes the header. Returns 0, or the system's error number.
// A file whose header could not be written (disk full) is removed again, so
// no file that is not a WAVE file is left behind.
int OpenWaveFileLocked(Engine& engine);

// True while a file is open for recording.
bool WaveFileOpenLocked(const Engine& engine);

// Appends `bytes` bytes at the end of the file, then rewrites the header so
// that it describes everything written so far (a crash loses at most the
// block being written). A thread of its own starts writing the file out to
// disk about once a second, never the caller. On a failed or short write, a removed file, or a
// block that would pass MaxWaveDataBytes, the recording stops at once: the file is finished as
// CloseWaveFileLocked does, Recording is cleared and the fault is kept for
// TakeWaveFaultLocked. Allocates nothing.
WaveFault AppendWaveDataLocked(Engine& engine, const void* data, int bytes);

// Sets the sizes from the file's real length (whole frames only), writes the
// header over the old one and closes the file. Does nothing when none is open.
void CloseWaveFileLocked(Engine& engine);

// The fault that stopped the last recording by itself, with the system's
// error number (0 for the size limit), once; None afterwards.
WaveFault TakeWaveFaultLocked(Engine& engine, int* errorNumber);
// True while such a fault waits to be taken.
bool WaveFaultPendingLocked(const Engine& engine);

// Closes any open file without patching it and forgets a pending fault
// (tests). Takes the engine's lock.
void ResetWaveFile(Engine& engine);

}  // namespace tonalyx::files
