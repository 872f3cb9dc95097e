// Shared helpers of the headless commands.
#include "cli_support.h"

#include <QFileInfo>
#include <QLocale>

#include <unistd.h>
#include <cmath>
#include <cstdio>

namespace {

QString RangeText(double value) {
    return QLocale::c().toString(value, 'g', 10);
}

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
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
}

void PrintError(const QString& command, const QString& message) {
    const QString who =
        command.isEmpty() ? QStringLiteral("tonalyx") : QStringLiteral("tonalyx ") + command;
    // One line, whatever the message carries.
    QString line = message;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "%s: %s\n", qPrintable(who), qPrintable(line.simplified()));
    std::fflush(stderr);
}

Progress::Progress(const CliContext& context)
    : enabled_(!context.quiet && isatty(fileno(stderr)) == 1) {}

Progress::~Progress() {
    Finish();
}

void Progress::Show(const QString& text) {
    if (!enabled_) return;
    std::fprintf(stderr, "\r%s\033[K", qPrintable(text));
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
    return std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout) ==
               static_cast<size_t>(bytes.size()) &&
           std::fflush(stdout) == 0;
}

ResultOutput::ResultOutput(const CliContext& context) : context_(context) {
    if (context.outPath.isEmpty()) return;
    file_ = std::make_unique<QSaveFile>(context.outPath);
    if (QFileInfo(context.outPath).isDir() || !file_->open(QIODevice::WriteOnly))
        throw CliError{ExitUsage, QStringLiteral("cannot create %1: %2")
                                      .arg(context.outPath, QFileInfo(context.outPath).isDir()
                                                                ? QStringLiteral("it is a folder")
                                                                : file_->errorString())};
}

ResultOutput::~ResultOutput() {
    if (file_) file_->cancelWriting();
}

bool ResultOutput::Write(const QByteArray& bytes) {
    if (!file_) {
        const bool ok = WriteStdout(bytes);
        if (!ok) PrintError(context_.command, QStringLiteral("cannot write the results"));
        return ok;
    }
    if (file_->write(bytes) != bytes.size() || !file_->commit()) {
        PrintError(
            context_.command,
            QStringLiteral("cannot write %1: %2").arg(context_.outPath, file_->errorString()));
        file_->cancelWriting();
        file_.reset();
        return false;
    }
    file_.reset();
    return true;
}

QByteArray JsonText(const QJsonDocument& document) {
    return document.toJson(QJsonDocument::Indented);
}

double Rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale + 0.0;  // never -0
}
