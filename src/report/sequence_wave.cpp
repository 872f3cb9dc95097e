// libsndfile on the temporary file of a QSaveFile.
#include "report/sequence_wave.h"

#include <QSaveFile>

#include <sndfile.h>

#include <algorithm>
#include <cmath>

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
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, out.errorString());
        return false;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = static_cast<int>(channels.size());
    info.format = SndFileFormat(format, channels.size());
    SNDFILE* file = sf_open_fd(out.handle(), SFM_WRITE, &info, 0);
    if (!file) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, QString::fromUtf8(sf_strerror(nullptr)));
        out.cancelWriting();
        return false;
    }
    const sf_count_t frames = channels.empty() ? 0 : static_cast<sf_count_t>(channels[0].size());
    bool written = true;
    for (sf_count_t at = 0; at < frames && written; at += FramesPerWrite)
        written = WriteFrames(file, channels, format, at, std::min(FramesPerWrite, frames - at));
    const QString reason = QString::fromUtf8(sf_strerror(file));
    sf_close(file);
    if (!written) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, reason);
        out.cancelWriting();
        return false;
    }
    if (!out.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, out.errorString());
        return false;
    }
    return true;
}

bool WriteStereoWave(const QString& path, const StereoSignal& signal, SampleFormat format,
                     QString* error) {
    return WriteWave(path, {signal.left, signal.right}, signal.rate, format, error);
}
