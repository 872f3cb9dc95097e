// WAVE file reader for the analysis of recorded files.
#include "wave_reader.h"

#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace tonalyx::files {

namespace {

constexpr uint16_t FormatPcm = 1;
constexpr uint16_t FormatFloat = 3;
constexpr uint16_t FormatExtensible = 0xFFFE;
constexpr int RiffHeaderBytes = 12;
constexpr int ChunkHeaderBytes = 8;
constexpr int PlainFormatBytes = 16;
constexpr int ExtensibleFormatBytes = 40;
constexpr int SubFormatOffset = 24;  // the GUID's first two bytes are the format tag
constexpr int64_t PieceBytes = 256 * 1024;

uint16_t Word(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Long(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One sample at `p`, scaled to full scale 1.0.
float Sample(const unsigned char* p, int bits, bool isFloat) {
    switch (bits) {
        case 8:
            return (static_cast<int>(p[0]) - 128) / 128.0f;
        case 16:
            return static_cast<int16_t>(Word(p)) / 32768.0f;
        case 24: {
            const int32_t value = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 8) |
                                                       (static_cast<uint32_t>(p[1]) << 16) |
                                                       (static_cast<uint32_t>(p[2]) << 24));
            return static_cast<float>((value >> 8) / 8388608.0);
        }
        default: {
            const uint32_t word = Long(p);
            if (isFloat) {
                float value;
                std::memcpy(&value, &word, sizeof value);
                return value;
            }
            return static_cast<float>(static_cast<int32_t>(word) / 2147483648.0);
        }
    }
}

struct Format {
    uint16_t tag = 0;
    int channels = 0;
    uint32_t rate = 0;
    int blockAlign = 0;
    int bits = 0;
};

// Checks the format chunk; empty when this reader takes it.
QString CheckFormat(const Format& format) {
    const bool isFloat = format.tag == FormatFloat;
    if (format.tag != FormatPcm && !isFloat)
        return QStringLiteral("WAVE format %1 is not PCM or float").arg(format.tag);
    if (format.channels < 1 || format.channels > 2)
        return QStringLiteral("%1 channels (only mono and stereo are read)").arg(format.channels);
    if (isFloat ? format.bits != 32
                : (format.bits != 8 && format.bits != 16 && format.bits != 24 && format.bits != 32))
        return QStringLiteral(
                   "%1-bit %2 samples are not read (8, 16, 24, 32-bit integer or "
                   "32-bit float)")
            .arg(format.bits)
            .arg(isFloat ? QStringLiteral("float") : QStringLiteral("integer"));
    if (format.blockAlign != format.channels * format.bits / 8)
        return QStringLiteral("the frame size %1 does not match %2 channels of %3 bits")
            .arg(format.blockAlign)
            .arg(format.channels)
            .arg(format.bits);
    if (format.rate < MinWaveRate || format.rate > MaxWaveRate)
        return QStringLiteral("a sample rate of %1 Hz is not taken (%2 to %3 Hz)")
            .arg(format.rate)
            .arg(MinWaveRate)
            .arg(MaxWaveRate);
    return {};
}

// What a special file is, in words.
QString KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("it is a folder");
    if (S_ISCHR(mode)) return QStringLiteral("it is a character device, not a file");
    if (S_ISBLK(mode)) return QStringLiteral("it is a block device, not a file");
    if (S_ISSOCK(mode)) return QStringLiteral("it is a socket, not a file");
    return QStringLiteral("it is not a file");
}

QString SystemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

}  // namespace

WaveFileReader::~WaveFileReader() {
    if (fd_ >= 0) ::close(fd_);
}

int64_t WaveFileReader::ReadBytes(char* to, int64_t bytes, QString* error) {
    for (;;) {
        if (pipe_) {
            // Wait for the writer, but not forever: a pipe nobody writes to
            // (yet) would otherwise keep the read waiting without end.
            pollfd wait{fd_, POLLIN, 0};
            const int ready = ::poll(&wait, 1, PipeWaitSeconds * 1000);
            if (ready == 0) {
                *error = QStringLiteral("cannot read %1: nothing came through it for %2 s")
                             .arg(path_)
                             .arg(PipeWaitSeconds);
                return -1;
            }
            if (ready < 0 && errno != EINTR) {
                *error = QStringLiteral("cannot read %1: %2").arg(path_, SystemError(errno));
                return -1;
            }
            if (ready < 0) continue;
        }
        const ssize_t got = ::read(fd_, to, static_cast<size_t>(bytes));
        if (got >= 0) return got;
        if (errno == EINTR || (pipe_ && errno == EAGAIN)) continue;
        *error = QStringLiteral("cannot read %1: %2").arg(path_, SystemError(errno));
        return -1;
    }
}

int64_t WaveFileReader::ReadFully(char* to, int64_t bytes, QString* error) {
    int64_t done = 0;
    while (done < bytes) {
        const int64_t got = ReadBytes(to + done, bytes - done, error);
        if (got < 0) return -1;
        if (got == 0) break;
        done += got;
    }
    return done;
}

bool WaveFileReader::Skip(int64_t bytes, QString* error) {
    if (!pipe_) {
        if (::lseek(fd_, bytes, SEEK_CUR) >= 0) return true;
        *error = QStringLiteral("cannot read %1: %2").arg(path_, SystemError(errno));
        return false;
    }
    char scratch[4096];
    while (bytes > 0) {
        const int64_t got = ReadFully(scratch, std::min<int64_t>(bytes, sizeof scratch), error);
        if (got < 0) return false;
        if (got == 0) return true;  // the end comes out when the next chunk is looked for
        bytes -= got;
    }
    return true;
}

bool WaveFileReader::Open(const QString& path, QString* error) {
    path_ = path;
    const QByteArray name = QFile::encodeName(path);
    struct stat status;
    if (::stat(name.constData(), &status) != 0) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, SystemError(errno));
        return false;
    }
    if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, KindOf(status.st_mode));
        return false;
    }
    pipe_ = S_ISFIFO(status.st_mode);
    // A pipe is opened without waiting for a writer; reads wait (PipeWaitSeconds).
    fd_ = ::open(name.constData(), O_RDONLY | O_CLOEXEC | (pipe_ ? O_NONBLOCK : 0));
    if (fd_ < 0) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, SystemError(errno));
        return false;
    }
    int64_t at = 0;  // bytes read or skipped so far

    unsigned char riff[RiffHeaderBytes];
    const int64_t got = ReadFully(reinterpret_cast<char*>(riff), RiffHeaderBytes, error);
    if (got < 0) return false;
    if (got < RiffHeaderBytes || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        *error = QStringLiteral("%1 is not a WAVE file").arg(path);
        return false;
    }
    at += RiffHeaderBytes;

    Format format;
    bool haveFormat = false;
    for (;;) {
        unsigned char chunk[ChunkHeaderBytes];
        const int64_t header = ReadFully(reinterpret_cast<char*>(chunk), ChunkHeaderBytes, error);
        if (header < 0) return false;
        if (header < ChunkHeaderBytes) break;
        at += ChunkHeaderBytes;
        const int64_t chunkSize = Long(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char f[ExtensibleFormatBytes] = {};
            const int64_t wanted = std::min<int64_t>(chunkSize, ExtensibleFormatBytes);
            const int64_t body = ReadFully(reinterpret_cast<char*>(f), wanted, error);
            if (body < 0) return false;
            if (chunkSize < PlainFormatBytes || body < wanted) break;
            format = {Word(f), Word(f + 2), Long(f + 4), Word(f + 12), Word(f + 14)};
            if (format.tag == FormatExtensible && chunkSize >= ExtensibleFormatBytes)
                format.tag = Word(f + SubFormatOffset);
            haveFormat = true;
            // The rest of the chunk and its pad byte (chunks have even sizes).
            if (!Skip(chunkSize - body + (chunkSize & 1), error)) return false;
            at += chunkSize + (chunkSize & 1);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) break;
            if (const QString problem = CheckFormat(format); !problem.isEmpty()) {
                *error = QStringLiteral("%1: %2").arg(path, problem);
                return false;
            }
            info_.sampleRate = format.rate;
            info_.channels = format.channels;
            info_.bits = format.bits;
            info_.isFloat = format.tag == FormatFloat;
            blockAlign_ = format.blockAlign;
            info_.statedFrames = chunkSize / blockAlign_;
            dataLeft_ = info_.statedFrames * blockAlign_;
            expectedFrames_ = info_.statedFrames;
            if (!pipe_) {
                const int64_t present = std::max<int64_t>(0, status.st_size - at);
                if (present < dataLeft_) {
                    info_.truncated = true;
                    dataLeft_ = present / blockAlign_ * blockAlign_;
                    expectedFrames_ = present / blockAlign_;
                }
            }
            return true;
        } else {
            if (!Skip(chunkSize + (chunkSize & 1), error)) return false;
            at += chunkSize + (chunkSize & 1);
        }
    }
    *error = haveFormat ? QStringLiteral("%1 has no sample data").arg(path)
                        : QStringLiteral("%1 has no WAVE format chunk").arg(path);
    return false;
}

int64_t WaveFileReader::Read(int64_t frames, float* const* channels, QString* error) {
    if (fd_ < 0 || ended_ || frames <= 0) return 0;
    const int64_t wanted =
        std::min({frames * blockAlign_, dataLeft_, PieceBytes / blockAlign_ * blockAlign_});
    if (wanted <= 0) {
        ended_ = true;
        return 0;
    }
    piece_.resize(static_cast<size_t>(wanted));
    const int64_t got = ReadFully(piece_.data(), wanted, error);
    if (got < 0) return -1;
    const int64_t whole = got / blockAlign_;
    if (got < wanted) {
        // The file ended before the data chunk did.
        info_.truncated = true;
        ended_ = true;
        dataLeft_ = 0;
    } else {
        dataLeft_ -= got;
    }
    const int sampleBytes = info_.bits / 8;
    for (int c = 0; c < info_.channels; ++c) {
        const auto* p = reinterpret_cast<const unsigned char*>(piece_.data()) + c * sampleBytes;
        float* out = channels[c];
        for (int64_t i = 0; i < whole; ++i, p += blockAlign_) {
            out[i] = Sample(p, info_.bits, info_.isFloat);
            if (info_.isFloat && !std::isfinite(out[i])) {
                if (info_.nonFinite == 0 || info_.frames + i < info_.firstNonFiniteFrame) {
                    info_.firstNonFiniteFrame = info_.frames + i;
                    info_.firstNonFiniteChannel = c;
                }
                ++info_.nonFinite;
            }
        }
    }
    info_.frames += whole;
    if (whole == 0) ended_ = true;
    return whole;
}

QString NonFiniteSamplesText(const QString& path, const WaveInfo& info) {
    if (info.nonFinite == 0) return {};
    const QString channel = info.channels == 1                ? QStringLiteral("mono")
                            : info.firstNonFiniteChannel == 0 ? QStringLiteral("left")
                                                              : QStringLiteral("right");
    return QStringLiteral(
               "%1 holds %2 sample(s) that are no numbers (NaN or infinite); the first is "
               "frame %3 (%4 s) of the %5 channel. Such a file cannot be measured.")
        .arg(path)
        .arg(info.nonFinite)
        .arg(info.firstNonFiniteFrame)
        .arg(QString::number(static_cast<double>(info.firstNonFiniteFrame) / info.sampleRate, 'f',
                             3),
             channel);
}

}  // namespace tonalyx::files
