// Shared helpers of the headless commands.
#include "cli_support.h"

#include "core/terminal_text.h"
#include "files/output_file.h"

#include <QLocale>

#include <unistd.h>
#include <cmath>
#include <cstdio>

using namespace tonalyx::files;

namespace tonalyx::cli {

namespace {

QString RangeText(double value) { return QLocale::c().toString(value, 'g', 10); }

}  // namespace

double NumberOption(const CliContext& context, const QString& name, double min, double max,
                    double fallback) {
    if (!context.parser->isSet(name)) return fallback;
    const QString text = context.parser->value(name);
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value) || value < min || value > max)
        throw CliError{ExitUsage, QStringLiteral("--%1 must be a number from %2 to %3, not '%4'")
                                      .arg(name, RangeText(min), RangeText(max), text)};
    return value;
}

QString RequiredOption(const CliContext& context, const QString& name) {
    if (!context.parser->isSet(name))
        throw CliError{ExitUsage, QStringLiteral("--%1 is required").arg(name)};
    return context.parser->value(name);
}

void NoExtraArguments(const CliContext& context, int allowed) {
    if (context.positional.size() > allowed)
        throw CliError{ExitUsage,
                       QStringLiteral("unexpected argument '%1'").arg(context.positional[allowed])};
}

void Note(const CliContext& context, const QString& line) {
    if (context.quiet) return;
    std::fprintf(stderr, "%s\n", qPrintable(EscapeControlCharacters(line)));
    std::fflush(stderr);
}

void PrintError(const QString& command, const QString& message) {
    PrintErrorLine(
        command.isEmpty() ? QStringLiteral("tonalyx") : QStringLiteral("tonalyx ") + command,
        message);
}

Progress::Progress(const CliContext& context)
    : enabled_(!context.quiet && isatty(fileno(stderr)) == 1) {}

Progress::~Progress() { Finish(); }

void Progress::Show(const QString& text) {
    if (!enabled_) return;
    std::fprintf(stderr, "\r%s\033[K", qPrintable(EscapeControlCharacters(text)));
    std::fflush(stderr);
    shown_ = true;
}

void Progress::Finish() {
    if (!shown_) return;
    std::fputc('\n', stderr);
    std::fflush(stderr);
    shown_ = false;
}

bool WriteStdout(const QByteArray& bytes) {
    const QByteArray shown =
        isatty(fileno(stdout)) == 1 ? EscapeControlCharacters(bytes, true) : bytes;
    return std::fwrite(shown.constData(), 1, static_cast<size_t>(shown.size()), stdout) ==
               static_cast<size_t>(shown.size()) &&
           std::fflush(stdout) == 0;
}

ResultOutput::ResultOutput(const CliContext& context) : context_(context) {
    if (context.outPath.isEmpty()) return;
    file_ = std::make_unique<OutputFile>();
    QString error;
    if (!file_->Open(context.outPath, &error)) throw CliError{ExitRunFailed, error};
}

ResultOutput::~ResultOutput() = default;

bool ResultOutput::Write(const QByteArray& bytes) {
    if (!file_) {
        const bool ok = WriteStdout(bytes);
        if (!ok) PrintError(context_.command, QStringLiteral("cannot write the results"));
        return ok;
    }
    QString error;
    const bool ok = file_->Write(bytes, &error);
    if (!ok) PrintError(context_.command, error);
    file_.reset();
    return ok;
}

QByteArray JsonText(const QJsonDocument& document) {
    return document.toJson(QJsonDocument::Indented);
}

double Rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale + 0.0;  // never -0
}

}  // namespace tonalyx::cli
