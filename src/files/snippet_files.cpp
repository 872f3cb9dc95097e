// Snippet files through libsndfile.
#include "snippet_files.h"

#include <QDir>
#include <QFile>

#include <sndfile.h>

#include <algorithm>

namespace tonalyx::files {

SnippetFiles::SnippetFiles(const QString& folder, int keep)
    : folder_(folder), keep_(std::max(1, keep)) {}

QString SnippetFiles::Write(const QString& stem, const float* samples, int64_t frames, int channels,
                            int sampleRate, QString* error) {
    const QString path = QDir(folder_).filePath(stem + QStringLiteral(".wav"));
    const QString part = path + QStringLiteral(".part");
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(QFile::encodeName(part).constData(), SFM_WRITE, &info);
    if (!file) {
        *error = QStringLiteral("cannot write %1: %2")
                     .arg(part, QString::fromUtf8(sf_strerror(nullptr)));
        return {};
    }
    const sf_count_t written = sf_writef_float(file, samples, frames);
    const QString writeError = QString::fromUtf8(sf_strerror(file));
    const int closed = sf_close(file);
    if (written != frames || closed != 0) {
        QFile::remove(part);
        *error = QStringLiteral("cannot write %1: %2").arg(path, writeError);
        return {};
    }
    QFile::remove(path);
    if (!QFile::rename(part, path)) {
        QFile::remove(part);
        *error = QStringLiteral("cannot rename %1 to %2").arg(part, path);
        return {};
    }
    kept_.erase(std::remove(kept_.begin(), kept_.end(), path), kept_.end());
    kept_.push_back(path);
    while (static_cast<int>(kept_.size()) > keep_) {
        QFile::remove(kept_.front());
        kept_.pop_front();
        ++dropped_;
    }
    return path;
}

}  // namespace tonalyx::files
