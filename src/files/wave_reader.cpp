// WAVE file reader for the analysis of recorded files.
#include "wave_reader.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

constexpr uint16_t FormatPcm = 1;
constexpr uint16_t FormatFloat = 3;
constexpr uint16_t FormatExtensible = 0xFFFE;
constexpr int RiffHeaderBytes = 12;
constexpr int ChunkHeaderBytes = 8;
constexpr int PlainFormatBytes = 16;
constexpr int ExtensibleFormatBytes = 40;
constexpr int SubFormatOffset = 24;  // the GUID's first two bytes are the format tag

uint16_t Word(const uchar* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Long(const uchar* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One sample at `p`, scaled to full scale 1.0.
float Sample(const uchar* p, int bits, bool isFloat) {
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

}  // namespace

bool ReadWaveFile(const QString& path, WaveContents* contents, QString* error) {
    QFile file(path);
    if (QFileInfo(path).isDir()) {
        *error = QStringLiteral("cannot read %1: it is a folder").arg(path);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 size = bytes.size();
    if (size < RiffHeaderBytes || std::memcmp(data, "RIFF", 4) != 0 ||
        std::memcmp(data + 8, "WAVE", 4) != 0) {
        *error = QStringLiteral("%1 is not a WAVE file").arg(path);
        return false;
    }

    Format format;
    bool haveFormat = false;
    qint64 at = RiffHeaderBytes;
    while (at + ChunkHeaderBytes <= size) {
        const uchar* chunk = data + at;
        const qint64 chunkSize = Long(chunk + 4);
        const qint64 body = at + ChunkHeaderBytes;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize < PlainFormatBytes || body + chunkSize > size) break;
            const uchar* f = data + body;
            format = {Word(f), Word(f + 2), Long(f + 4), Word(f + 12), Word(f + 14)};
            if (format.tag == FormatExtensible && chunkSize >= ExtensibleFormatBytes)
                format.tag = Word(f + SubFormatOffset);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) break;
            if (const QString problem = CheckFormat(format); !problem.isEmpty()) {
                *error = QStringLiteral("%1: %2").arg(path, problem);
                return false;
            }
            const qint64 present = std::min(chunkSize, size - body);
            contents->sampleRate = format.rate;
            contents->channels = format.channels;
            contents->bits = format.bits;
            contents->isFloat = format.tag == FormatFloat;
            contents->frames = present / format.blockAlign;
            contents->statedFrames = chunkSize / format.blockAlign;
            contents->truncated = present < chunkSize;
            const int sampleBytes = format.bits / 8;
            for (int c = 0; c < format.channels; ++c) {
                std::vector<float>& samples = contents->samples[c];
                samples.resize(static_cast<size_t>(contents->frames));
                const uchar* p = data + body + c * sampleBytes;
                for (int64_t i = 0; i < contents->frames; ++i, p += format.blockAlign)
                    samples[static_cast<size_t>(i)] = Sample(p, format.bits, contents->isFloat);
            }
            return true;
        }
        at = body + chunkSize + (chunkSize & 1);  // chunks are padded to even sizes
    }
    *error = haveFormat ? QStringLiteral("%1 has no sample data").arg(path)
                        : QStringLiteral("%1 has no WAVE format chunk").arg(path);
    return false;
}
