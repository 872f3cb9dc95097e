// The WAVE file of a running recording. The ...Locked routines run with the
// engine's lock held: open and close on the UI thread, appends on the pump
// thread. The write-out to disk runs on a thread of its own.
#include "wave_file.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace tonalyx::files {

namespace {

constexpr int BytesPerFrame = 4;  // two 16-bit channels
constexpr std::chrono::milliseconds WriteOutPeriod{1000};

void WriteOutTick(RecordingFile& file) {
    const int incoming =
        file.writeOutSlot.exchange(RecordingFile::NoChange, std::memory_order_acq_rel);
    if (incoming != RecordingFile::NoChange) {
        if (file.writeOutFd >= 0) close(file.writeOutFd);
        file.writeOutFd = incoming >= 0 ? incoming : -1;
    }
    // Starts writing the file out without waiting for it, so that a power
    // loss costs at most about the last second.
    if (file.writeOutFd >= 0) sync_file_range(file.writeOutFd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// Gives the write-out thread `fd` (or FileClosed); a descriptor it never
// took is closed here.
void HandToWriteOut(RecordingFile& file, int fd) {
    const int old = file.writeOutSlot.exchange(fd, std::memory_order_acq_rel);
    if (old >= 0) close(old);
    if (!file.writeOut.Running())
        file.writeOut.Start([&file] { WriteOutTick(file); }, WriteOutPeriod);
}

void PutText(uint8_t* header, int offset, const char* text) {
    std::memcpy(header + offset, text, 4);
}

void PutU32(uint8_t* header, int offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) header[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutU16(uint8_t* header, int offset, uint16_t value) {
    header[offset] = static_cast<uint8_t>(value);
    header[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// The file's header from its data size, at the engine's rate.
void BuildHeaderLocked(const Engine& engine, RecordingFile& file) {
    BuildWaveHeader(file.header, engine.format.sampleRate, file.dataSize);
}

// Writes all `bytes` at `offset`, retrying short writes. 0, or the error number.
int WriteAt(int descriptor, const void* data, int bytes, off_t offset) {
    const auto* p = static_cast<const uint8_t*>(data);
    int done = 0;
    while (done < bytes) {
        const ssize_t n = pwrite(descriptor, p + done, bytes - done, offset + done);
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
WaveFault StopWithFaultLocked(Engine& engine, RecordingFile& file, WaveFault fault,
                              int errorNumber) {
    CloseWaveFileLocked(engine);
    engine.recorder.recording = false;
    file.pendingFault = fault;
    file.pendingErrno = errorNumber;
    return fault;
}

}  // namespace

RecordingFile::~RecordingFile() {
    writeOut.Stop();
    if (writeOutFd >= 0) close(writeOutFd);
    if (const int handed = writeOutSlot.load(); handed >= 0) close(handed);
    if (descriptor >= 0) close(descriptor);
}

void BuildWaveHeader(uint8_t* header, uint32_t sampleRate, uint32_t dataSize) {
    PutText(header, 0, "RIFF");
    PutU32(header, 4, dataSize + 36u);
    PutText(header, 8, "WAVE");
    PutText(header, 12, "fmt ");
    PutU32(header, 16, 16);
    PutU16(header, 20, 1);  // PCM
    PutU16(header, 22, 2);  // channels
    PutU32(header, 24, sampleRate);
    PutU32(header, 28, sampleRate * 4u);
    PutU16(header, 32, 4);   // block alignment
    PutU16(header, 34, 16);  // bits per sample
    PutText(header, 36, "data");
    PutU32(header, 40, dataSize);
}

RecordingFile& RecordingFileLocked(Engine& engine) {
    // Made once per engine, on the UI thread when its first recording opens.
    if (!engine.recordingFile) engine.recordingFile = MakeRoomPart<RecordingFile>();
    return *engine.recordingFile;
}

int OpenWaveFileLocked(Engine& engine) {
    RecordingFile& file = RecordingFileLocked(engine);
    if (file.descriptor >= 0) CloseWaveFileLocked(engine);
    file.dataSize = 0;
    BuildHeaderLocked(engine, file);
    const QByteArray path = QFile::encodeName(engine.recorder.file);
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    file.descriptor = fd;
    if (const int error = WriteAt(fd, file.header, WaveHeaderBytes, 0); error != 0) {
        close(fd);
        file.descriptor = -1;
        unlink(path.constData());  // not a WAVE file: leave nothing behind
        return error;
    }
    HandToWriteOut(file, fcntl(fd, F_DUPFD_CLOEXEC, 0));
    return 0;
}

bool WaveFileOpenLocked(const Engine& engine) {
    return engine.recordingFile && engine.recordingFile->descriptor >= 0;
}

WaveFault AppendWaveDataLocked(Engine& engine, const void* data, int bytes) {
    RecordingFile* file = engine.recordingFile.get();
    if (!file || file->descriptor < 0) return WaveFault::None;
    struct stat st;
    if (fstat(file->descriptor, &st) != 0)
        return StopWithFaultLocked(engine, *file, WaveFault::WriteFailed, errno);
    // A file removed from its folder (or whose folder went) would swallow
    // every write without a trace: stop as if the write had failed.
    if (st.st_nlink == 0) return StopWithFaultLocked(engine, *file, WaveFault::FileRemoved, ENOENT);

    const uint64_t end = static_cast<uint64_t>(st.st_size);
    const uint64_t dataBytes = end > WaveHeaderBytes ? end - WaveHeaderBytes : 0;
    if (dataBytes + static_cast<uint64_t>(bytes) > MaxWaveDataBytes)
        return StopWithFaultLocked(engine, *file, WaveFault::SizeLimit, 0);

    if (const int error = WriteAt(file->descriptor, data, bytes, static_cast<off_t>(end));
        error != 0)
        return StopWithFaultLocked(engine, *file, WaveFault::WriteFailed, error);

    // The header on disk always describes the data written so far.
    file->dataSize = static_cast<uint32_t>(dataBytes + static_cast<uint64_t>(bytes));
    BuildHeaderLocked(engine, *file);
    if (const int error = WriteAt(file->descriptor, file->header, WaveHeaderBytes, 0); error != 0)
        return StopWithFaultLocked(engine, *file, WaveFault::WriteFailed, error);

    return WaveFault::None;
}

void CloseWaveFileLocked(Engine& engine) {
    RecordingFile* file = engine.recordingFile.get();
    if (!file || file->descriptor < 0) return;
    struct stat st;
    if (fstat(file->descriptor, &st) == 0) {
        const uint64_t end = static_cast<uint64_t>(st.st_size);
        uint64_t dataBytes = end > WaveHeaderBytes ? end - WaveHeaderBytes : 0;
        // A write cut short leaves a partial frame; the file keeps whole frames.
        dataBytes -= dataBytes % BytesPerFrame;
        if (dataBytes > MaxWaveDataBytes) dataBytes = MaxWaveDataBytes - MaxWaveDataBytes % 4;
        if (end > WaveHeaderBytes + dataBytes)
            (void)ftruncate(file->descriptor, static_cast<off_t>(WaveHeaderBytes + dataBytes));
        file->dataSize = static_cast<uint32_t>(dataBytes);
    }
    BuildHeaderLocked(engine, *file);
    WriteAt(file->descriptor, file->header, WaveHeaderBytes, 0);
    close(file->descriptor);
    file->descriptor = -1;
    HandToWriteOut(*file, RecordingFile::FileClosed);
}

WaveFault TakeWaveFaultLocked(Engine& engine, int* errorNumber) {
    RecordingFile* file = engine.recordingFile.get();
    const WaveFault fault = file ? file->pendingFault : WaveFault::None;
    if (errorNumber) *errorNumber = file ? file->pendingErrno : 0;
    if (file) {
        file->pendingFault = WaveFault::None;
        file->pendingErrno = 0;
    }
    return fault;
}

bool WaveFaultPendingLocked(const Engine& engine) {
    return engine.recordingFile && engine.recordingFile->pendingFault != WaveFault::None;
}

void ResetWaveFile(Engine& engine) {
    std::lock_guard lock(engine.lock);
    RecordingFile* file = engine.recordingFile.get();
    if (!file) return;
    if (file->descriptor >= 0) {
        close(file->descriptor);
        HandToWriteOut(*file, RecordingFile::FileClosed);
    }
    file->descriptor = -1;
    file->pendingFault = WaveFault::None;
    file->pendingErrno = 0;
    file->dataSize = 0;
}

}  // namespace tonalyx::files
