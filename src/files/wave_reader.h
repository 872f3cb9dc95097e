// Reading a WAVE file for analysis, in pieces: PCM integer samples of 8, 16,
// 24 or 32 bits or 32-bit float, mono or stereo (plain or extensible format
// chunk), as samples scaled to full scale 1.0 (a 16-bit sample s reads
// s / 32768, an 8-bit one (s - 128) / 128). The header is checked before any
// sample is read, and only the data chunk's stated size is read, so memory
// stays with the caller's pieces whatever the file's size. A data chunk
// shorter than its header says is read as far as it goes, in whole frames,
// and reported as truncated. Regular files and pipes are read; a pipe that
// brings nothing for PipeWaitSeconds ends the read with a reason, and other
// special files (devices, which could be read without end) are refused.
// Any thread; one reader per file.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace tonalyx::files {

// Lowest and highest sample rate accepted.
inline constexpr uint32_t MinWaveRate = 1000;
inline constexpr uint32_t MaxWaveRate = 384000;
// How long a pipe may bring nothing before the read is given up.
inline constexpr int PipeWaitSeconds = 10;

struct WaveInfo {
    uint32_t sampleRate = 0;
    int channels = 0;  // 1 or 2
    int bits = 0;      // 8, 16, 24 or 32
    bool isFloat = false;
    int64_t statedFrames = 0;  // what the data chunk's size says
    // Frames read so far; once the reader is at its end, all there were.
    int64_t frames = 0;
    // The data chunk ended before its stated size. Known for a regular file
    // when it is opened, for a pipe once it has been read to its end.
    bool truncated = false;
    // Samples that are no numbers (NaN or infinite, in float files) among
    // those read, and where the first was.
    int64_t nonFinite = 0;
    int64_t firstNonFiniteFrame = -1;
    int firstNonFiniteChannel = -1;
};

class WaveFileReader {
  public:
    WaveFileReader() = default;
    ~WaveFileReader();
    WaveFileReader(const WaveFileReader&) = delete;
    WaveFileReader& operator=(const WaveFileReader&) = delete;

    // Opens `path` and reads its header up to the start of the samples;
    // false with a one-line reason in *error (cannot be read, not a WAVE
    // file, a format this reader does not take).
    bool Open(const QString& path, QString* error);
    const WaveInfo& Info() const { return info_; }
    // Frames the file holds when that is known before reading (a regular
    // file), else the stated frames.
    int64_t ExpectedFrames() const { return expectedFrames_; }

    // Reads up to `frames` further frames, channel c into channels[c] (one
    // pointer per channel). Returns the frames read, 0 at the end, -1 with a
    // reason in *error when reading failed.
    int64_t Read(int64_t frames, float* const* channels, QString* error);

  private:
    // Up to `bytes` bytes into `to`, waiting for a pipe; 0 at the end of
    // the file, -1 on an error (with *error set).
    int64_t ReadBytes(char* to, int64_t bytes, QString* error);
    // Reads exactly `bytes` bytes unless the file ends first; the count read.
    int64_t ReadFully(char* to, int64_t bytes, QString* error);
    bool Skip(int64_t bytes, QString* error);

    QString path_;
    int fd_ = -1;
    bool pipe_ = false;
    WaveInfo info_;
    int blockAlign_ = 0;
    int64_t expectedFrames_ = 0;
    int64_t dataLeft_ = 0;  // bytes of the data chunk not yet read
    std::vector<char> piece_;
    bool ended_ = false;
};

// "PATH holds N samples that are no numbers (NaN or infinite), the first ..."
// for a reader that met some; empty when it met none.
QString NonFiniteSamplesText(const QString& path, const WaveInfo& info);

}  // namespace tonalyx::files
