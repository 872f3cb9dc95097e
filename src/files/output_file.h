// Writing a result file without harming whatever its name stands for. A new
// or regular file is written through a temporary file that replaces it only
// once everything is written, so it is never left half-written. A terminal,
// a device such as /dev/null and a pipe are written directly: replacing them
// with a file would destroy a device node, and they have no contents to
// protect. Folders, block devices (disks) and sockets are refused. Any
// thread; one OutputFile per file.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QSaveFile;

namespace tonalyx::files {

class OutputFile {
  public:
    OutputFile();
    ~OutputFile();  // cancels a write that was not finished
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Looks at what `path` names and gets ready to write it; false with a
    // one-line reason ("cannot write PATH: ...") when it cannot be written.
    // A pipe must have a reader by now: with none, waiting for one could
    // last forever.
    bool Open(const QString& path, QString* error);
    // Writes `bytes` and finishes the file; false with a one-line reason.
    bool Write(const QByteArray& bytes, QString* error);
    // Drops a write that has not finished; a new or regular file is left
    // as it was.
    void Cancel();

  private:
    QString path_;
    std::unique_ptr<QSaveFile> save_;  // a new or regular file
    int direct_ = -1;                  // a terminal, device or pipe, written as it is
};

// Open and Write in one step.
bool WriteOutputFile(const QString& path, const QByteArray& bytes, QString* error);

// Removes `path` when it is a regular file; true when it is gone or was
// never there. Anything else (a folder, a device, a link) is left alone and
// false comes back with a one-line reason.
bool RemoveRegularFile(const QString& path, QString* error);

}  // namespace tonalyx::files
