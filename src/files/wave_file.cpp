// The WAVE file of a running recording. All routines run with AudioLock held:
// open and close on the UI thread, appends on the pump thread. The write-out
// to disk runs on a thread of its own.
#include "wave_file.h"

#include "core/periodic_timer.h"
#include "core/state.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

uint8_t WaveHeader[WaveHeaderBytes];
uint32_t WaveDataSize;

namespace {

constexpr int BytesPerFrame = 4;  // two 16-bit channels
constexpr std::chrono::milliseconds WriteOutPeriod{1000};

int RecStream = -1;  // descriptor of the open recording, -1 if none

// The write-out to disk runs on a thread of its own, once a second, so that
// slow media never hold up the pump (which appends under AudioLock). The
// recording hands that thread a duplicate descriptor of its file through one
// atomic slot; the thread alone closes the descriptors it took.
constexpr int NoChange = -2;    // slot value: nothing new
constexpr int FileClosed = -3;  // slot value: the recording ended
std::atomic<int> WriteOutSlot{NoChange};
int WriteOutFd = -1;  // the write-out thread's own descriptor
PeriodicTimer WriteOutTimer;

void WriteOutTick() {
    const int incoming = WriteOutSlot.exchange(NoChange, std::memory_order_acq_rel);
    if (incoming != NoChange) {
        if (WriteOutFd >= 0) close(WriteOutFd);
        WriteOutFd = incoming >= 0 ? incoming : -1;
    }
    // Starts writing the file out without waiting for it, so that a power
    // loss costs at most about the last second.
    if (WriteOutFd >= 0) sync_file_range(WriteOutFd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// Gives the write-out thread `fd` (or FileClosed); a descriptor it never
// took is closed here.
void HandToWriteOut(int fd) {
    const int old = WriteOutSlot.exchange(fd, std::memory_order_acq_rel);
    if (old >= 0) close(old);
    if (!WriteOutTimer.Running()) WriteOutTimer.Start(&WriteOutTick, WriteOutPeriod);
}
WaveFault PendingFault = WaveFault::None;  // kept until the UI thread takes it
int PendingErrno = 0;

void PutText(int offset, const char* text) { std::memcpy(WaveHeader + offset, text, 4); }

void PutU32(int offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) WaveHeader[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutU16(int offset, uint16_t value) {
    WaveHeader[offset] = static_cast<uint8_t>(value);
    WaveHeader[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Writes all `bytes` at `offset`, retrying short writes. 0, or the error number.
int WriteAt(const void* data, int bytes, off_t offset) {
    const auto* p = static_cast<const uint8_t*>(data);
    int done = 0;
    while (done < bytes) {
        const ssize_t n = pwrite(RecStream, p + done, bytes - done, offset + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        done += static_cast<int>(n);
    }
    return 0;
}

// Stops the recording after a fault: the file is finished so that it
// describes what it holds, and the fault waits for the UI thread.
WaveFault StopWithFault(WaveFault fault, int errorNumber) {
    CloseWaveFile();
    CurrentEngine().recorder.recording = false;
    PendingFault = fault;
    PendingErrno = errorNumber;
    return fault;
}

}  // namespace

void BuildWaveHeader() {
    Engine& engine = CurrentEngine();
    PutText(0, "RIFF");
    PutU32(4, WaveDataSize + 36u);
    PutText(8, "WAVE");
    PutText(12, "fmt ");
    PutU32(16, 16);
    PutU16(20, 1);  // PCM
    PutU16(22, 2);  // channels
    PutU32(24, engine.format.sampleRate);
    PutU32(28, engine.format.sampleRate * 4u);
    PutU16(32, 4);   // block alignment
    PutU16(34, 16);  // bits per sample
    PutText(36, "data");
    PutU32(40, WaveDataSize);
}

int OpenWaveFile() {
    if (RecStream >= 0) CloseWaveFile();
    WaveDataSize = 0;
    BuildWaveHeader();
    const QByteArray path = QFile::encodeName(CurrentEngine().recorder.file);
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    RecStream = fd;
    if (const int error = WriteAt(WaveHeader, WaveHeaderBytes, 0); error != 0) {
        close(RecStream);
        RecStream = -1;
        unlink(path.constData());  // not a WAVE file: leave nothing behind
        return error;
    }
    HandToWriteOut(fcntl(RecStream, F_DUPFD_CLOEXEC, 0));
    return 0;
}

bool WaveFileOpen() { return RecStream >= 0; }

WaveFault AppendWaveData(const void* data, int bytes) {
    if (RecStream < 0) return WaveFault::None;
    struct stat st;
    if (fstat(RecStream, &st) != 0) return StopWithFault(WaveFault::WriteFailed, errno);
    // A file removed from its folder (or whose folder went) would swallow
    // every write without a trace: stop as if the write had failed.
    if (st.st_nlink == 0) return StopWithFault(WaveFault::FileRemoved, ENOENT);

    const uint64_t end = static_cast<uint64_t>(st.st_size);
    const uint64_t dataBytes = end > WaveHeaderBytes ? end - WaveHeaderBytes : 0;
    if (dataBytes + static_cast<uint64_t>(bytes) > MaxWaveDataBytes)
        return StopWithFault(WaveFault::SizeLimit, 0);

    if (const int error = WriteAt(data, bytes, static_cast<off_t>(end)); error != 0)
        return StopWithFault(WaveFault::WriteFailed, error);

    // The header on disk always describes the data written so far.
    WaveDataSize = static_cast<uint32_t>(dataBytes + static_cast<uint64_t>(bytes));
    BuildWaveHeader();
    if (const int error = WriteAt(WaveHeader, WaveHeaderBytes, 0); error != 0)
        return StopWithFault(WaveFault::WriteFailed, error);

    return WaveFault::None;
}

void CloseWaveFile() {
    if (RecStream < 0) return;
    struct stat st;
    if (fstat(RecStream, &st) == 0) {
        const uint64_t end = static_cast<uint64_t>(st.st_size);
        uint64_t dataBytes = end > WaveHeaderBytes ? end - WaveHeaderBytes : 0;
        // A write cut short leaves a partial frame; the file keeps whole frames.
        dataBytes -= dataBytes % BytesPerFrame;
        if (dataBytes > MaxWaveDataBytes) dataBytes = MaxWaveDataBytes - MaxWaveDataBytes % 4;
        if (end > WaveHeaderBytes + dataBytes)
            (void)ftruncate(RecStream, static_cast<off_t>(WaveHeaderBytes + dataBytes));
        WaveDataSize = static_cast<uint32_t>(dataBytes);
    }
    BuildWaveHeader();
    WriteAt(WaveHeader, WaveHeaderBytes, 0);
    close(RecStream);
    RecStream = -1;
    HandToWriteOut(FileClosed);
}

WaveFault TakeWaveFault(int* errorNumber) {
    const WaveFault fault = PendingFault;
    if (errorNumber) *errorNumber = PendingErrno;
    PendingFault = WaveFault::None;
    PendingErrno = 0;
    return fault;
}

bool WaveFaultPending() { return PendingFault != WaveFault::None; }

void ResetWaveFile() {
    if (RecStream >= 0) {
        close(RecStream);
        HandToWriteOut(FileClosed);
    }
    RecStream = -1;
    PendingFault = WaveFault::None;
    PendingErrno = 0;
    WaveDataSize = 0;
}
