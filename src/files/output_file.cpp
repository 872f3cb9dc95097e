// Result files written by what their name stands for.
#include "files/output_file.h"

#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tonalyx::files {

namespace {

QString SystemError(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

QString CannotWrite(const QString& path, const QString& reason) {
    return QStringLiteral("cannot write %1: %2").arg(path, reason);
}

// What a name that is neither a regular file nor a terminal, device or pipe
// stands for, in words; empty for those that may be written.
QString RefusedKind(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("it is a folder");
    if (S_ISBLK(mode)) return QStringLiteral("it is a block device (a disk), not a file");
    if (S_ISSOCK(mode)) return QStringLiteral("it is a socket, not a file");
    return {};
}

// True when `path` now names something other than a regular file (a device
// put there meanwhile): the temporary file must not be renamed over it.
bool TurnedSpecial(const QByteArray& path) {
    struct stat now;
    return ::stat(path.constData(), &now) == 0 && !S_ISREG(now.st_mode);
}

}  // namespace

OutputFile::OutputFile() = default;

OutputFile::~OutputFile() { Cancel(); }

bool OutputFile::Open(const QString& path, QString* error) {
    Cancel();
    path_ = path;
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    const bool exists = ::stat(name.constData(), &info) == 0;
    if (exists && !S_ISREG(info.st_mode)) {
        if (const QString refused = RefusedKind(info.st_mode); !refused.isEmpty()) {
            *error = CannotWrite(path, refused);
            return false;
        }
        // A terminal, a device or a pipe: written as it is, never created,
        // truncated or replaced. Opening a pipe without waiting fails when no
        // program reads from it; writes then wait for the reader as usual.
        direct_ = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (direct_ < 0) {
            *error =
                CannotWrite(path, errno == ENXIO ? QStringLiteral("no program is reading from it")
                                                 : SystemError(errno));
            return false;
        }
        const int flags = ::fcntl(direct_, F_GETFL);
        if (flags >= 0) ::fcntl(direct_, F_SETFL, flags & ~O_NONBLOCK);
        return true;
    }
    save_ = std::make_unique<QSaveFile>(path);
    if (!save_->open(QIODevice::WriteOnly)) {
        *error = CannotWrite(path, save_->errorString());
        save_.reset();
        return false;
    }
    return true;
}

bool OutputFile::Write(const QByteArray& bytes, QString* error) {
    if (direct_ >= 0) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::write(direct_, bytes.constData() + done,
                                        static_cast<size_t>(bytes.size() - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                *error = CannotWrite(path_, put < 0 ? SystemError(errno)
                                                    : QStringLiteral("nothing could be written"));
                Cancel();
                return false;
            }
            done += put;
        }
        const int closed = ::close(direct_);
        direct_ = -1;
        if (closed != 0 && errno != EINTR) {
            *error = CannotWrite(path_, SystemError(errno));
            return false;
        }
        return true;
    }
    if (!save_) {
        *error = CannotWrite(path_, QStringLiteral("it was not opened"));
        return false;
    }
    if (save_->write(bytes) != bytes.size()) {
        *error = CannotWrite(path_, save_->errorString());
        Cancel();
        return false;
    }
    if (TurnedSpecial(QFile::encodeName(path_))) {
        *error = CannotWrite(path_, QStringLiteral("it is no longer a regular file"));
        Cancel();
        return false;
    }
    if (!save_->commit()) {
        *error = CannotWrite(path_, save_->errorString());
        save_.reset();
        return false;
    }
    save_.reset();
    return true;
}

void OutputFile::Cancel() {
    if (save_) {
        save_->cancelWriting();
        save_.reset();
    }
    if (direct_ >= 0) {
        ::close(direct_);
        direct_ = -1;
    }
}

bool WriteOutputFile(const QString& path, const QByteArray& bytes, QString* error) {
    OutputFile file;
    return file.Open(path, error) && file.Write(bytes, error);
}

bool RemoveRegularFile(const QString& path, QString* error) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::lstat(name.constData(), &info) != 0) {
        if (errno == ENOENT) return true;
        *error = QStringLiteral("cannot remove %1: %2").arg(path, SystemError(errno));
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = QStringLiteral("cannot remove %1: it is not a regular file").arg(path);
        return false;
    }
    if (::unlink(name.constData()) != 0 && errno != ENOENT) {
        *error = QStringLiteral("cannot remove %1: %2").arg(path, SystemError(errno));
        return false;
    }
    return true;
}

}  // namespace tonalyx::files
