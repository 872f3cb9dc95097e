// Helpers the commands share: option values, messages and progress on
// stderr, and the result output (standard output or the --out file).
#pragma once

#include "command.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <memory>

namespace tonalyx::files {
class OutputFile;
}  // namespace tonalyx::files

namespace tonalyx::cli {

// The value of option `name` as a number from `min` to `max` (read with a
// decimal point, whatever the locale), or `fallback` when the option is not
// given. A value that is not a number or lies outside the range is a usage
// error naming the option and the range.
double NumberOption(const CliContext& context, const QString& name, double min, double max,
                    double fallback);

// The value of a required option; a usage error when it is missing.
QString RequiredOption(const CliContext& context, const QString& name);

// No positional arguments beyond `allowed`: a usage error names the first extra one.
void NoExtraArguments(const CliContext& context, int allowed);

// A line on stderr unless --quiet (summaries and notes; never results),
// control characters escaped.
void Note(const CliContext& context, const QString& line);

// Progress on stderr, rewritten in place, only when stderr is a terminal and
// --quiet is not given. Finish ends the line.
class Progress {
  public:
    explicit Progress(const CliContext& context);
    ~Progress();
    void Show(const QString& text);
    void Finish();

  private:
    bool enabled_;
    bool shown_ = false;
};

// Where the results go: the --out file (see files/output_file.h: a regular
// file is replaced only when everything was written, a device or a pipe is
// written as it is), or standard output. Open it before the run starts, so
// that a file that cannot be written is found before anything runs.
class ResultOutput {
  public:
    // Throws CliError(ExitRunFailed) when the --out file cannot be written.
    explicit ResultOutput(const CliContext& context);
    ~ResultOutput();
    // Writes `bytes` and finishes the output; false (after a one-line
    // message) when writing failed.
    bool Write(const QByteArray& bytes);

  private:
    const CliContext& context_;
    std::unique_ptr<files::OutputFile> file_;
};

// The document as JSON text: indented, numbers with a decimal point.
QByteArray JsonText(const QJsonDocument& document);

// A number rounded to `decimals` places for JSON.
double Rounded(double value, int decimals);

// Writes bytes to stdout and flushes; false when that failed. Control
// characters (but line breaks and tabs) are shown escaped when stdout is a
// terminal.
bool WriteStdout(const QByteArray& bytes);

// Prints "tonalyx COMMAND: message" on stderr as one line, control
// characters escaped.
void PrintError(const QString& command, const QString& message);

}  // namespace tonalyx::cli
