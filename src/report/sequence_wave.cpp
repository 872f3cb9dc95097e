// libsndfile writing into memory, then the bytes through the safe output
// file (a regular file is replaced whole, a device or pipe written as it is).
#include "report/sequence_wave.h"

#include "files/output_file.h"

#include <QByteArray>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace tonalyx::files;

namespace tonalyx::report {

namespace {

int SndFileFormat(SampleFormat format, size_t channels) {
    const bool extensible = format != SampleFormat::S16 || channels > 2;
    const int container = extensible ? SF_FORMAT_WAVEX : SF_FORMAT_WAV;
    switch (format) {
        case SampleFormat::S16:
            return container | SF_FORMAT_PCM_16;
        case SampleFormat::S24:
            return container | SF_FORMAT_PCM_24;
        case SampleFormat::F32:
            return container | SF_FORMAT_FLOAT;
    }
    return container | SF_FORMAT_PCM_16;
}

constexpr sf_count_t FramesPerWrite = 8192;

// A growing byte array that libsndfile writes into as if it were a file: it
// seeks back to mend the header's sizes when it closes.
struct MemoryFile {
    QByteArray bytes;
    sf_count_t position = 0;
};

sf_count_t MemoryLength(void* user) { return static_cast<MemoryFile*>(user)->bytes.size(); }

sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t base = whence == SEEK_CUR   ? file->position
                            : whence == SEEK_END ? file->bytes.size()
                                                 : 0;
    file->position = std::max<sf_count_t>(0, base + offset);
    return file->position;
}

sf_count_t MemoryRead(void* to, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t available =
        std::clamp<sf_count_t>(file->bytes.size() - file->position, 0, count);
    std::memcpy(to, file->bytes.constData() + file->position, static_cast<size_t>(available));
    file->position += available;
    return available;
}

sf_count_t MemoryWrite(const void* from, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t end = file->position + count;
    if (end > file->bytes.size()) file->bytes.resize(static_cast<qsizetype>(end));
    std::memcpy(file->bytes.data() + file->position, from, static_cast<size_t>(count));
    file->position = end;
    return count;
}

sf_count_t MemoryTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

// Interleaves frames from .. from + count - 1 and writes them: integers at
// full 32-bit scale (libsndfile keeps their top bits, so values on the
// format's steps go out exact), floats as they are.
bool WriteFrames(SNDFILE* file, const std::vector<std::span<const double>>& channels,
                 SampleFormat format, sf_count_t from, sf_count_t count) {
    const size_t width = channels.size();
    if (format == SampleFormat::F32) {
        std::vector<float> frames(static_cast<size_t>(count) * width);
        for (sf_count_t n = 0; n < count; ++n)
            for (size_t c = 0; c < width; ++c)
                frames[n * width + c] = static_cast<float>(channels[c][from + n]);
        return sf_writef_float(file, frames.data(), count) == count;
    }
    std::vector<int> frames(static_cast<size_t>(count) * width);
    for (sf_count_t n = 0; n < count; ++n)
        for (size_t c = 0; c < width; ++c) {
            const double scaled = std::nearbyint(channels[c][from + n] * 2147483648.0);
            frames[n * width + c] =
                static_cast<int>(std::clamp(scaled, -2147483648.0, 2147483647.0));
        }
    return sf_writef_int(file, frames.data(), count) == count;
}

}  // namespace

bool WriteWave(const QString& path, const std::vector<std::span<const double>>& channels, int rate,
               SampleFormat format, QString* error) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = static_cast<int>(channels.size());
    info.format = SndFileFormat(format, channels.size());
    const sf_count_t frames = channels.empty() ? 0 : static_cast<sf_count_t>(channels[0].size());
    MemoryFile memory;
    memory.bytes.reserve(static_cast<qsizetype>(frames * info.channels * 4 + 4096));
    SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!file) {
        *error = QStringLiteral("cannot write %1: %2")
                     .arg(path, QString::fromUtf8(sf_strerror(nullptr)));
        return false;
    }
    bool written = true;
    for (sf_count_t at = 0; at < frames && written; at += FramesPerWrite)
        written = WriteFrames(file, channels, format, at, std::min(FramesPerWrite, frames - at));
    const QString reason = QString::fromUtf8(sf_strerror(file));
    sf_close(file);
    if (!written) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, reason);
        return false;
    }
    return WriteOutputFile(path, memory.bytes, error);
}

bool WriteStereoWave(const QString& path, const StereoSignal& signal, SampleFormat format,
                     QString* error) {
    return WriteWave(path, {signal.left, signal.right}, signal.rate, format, error);
}

}  // namespace tonalyx::report
