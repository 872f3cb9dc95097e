// The MP3 conversion's settings and the encoder's command. UI thread.
#include "mp3_command.h"

#include "core/engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace tonalyx::files {

namespace {

const QString EncoderName = QStringLiteral("lame");

struct ModeEntry {
    const char* name;
    char letter;
};
constexpr ModeEntry Modes[] = {
    {"stereo", 's'}, {"joint stereo", 'j'}, {"dual channels", 'd'}, {"mono", 'm'}};

}  // namespace

std::optional<uint16_t> Mp3BitRateFromText(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok) return std::nullopt;
    const auto rate = static_cast<uint16_t>(value);  // kept in 16 bits
    const bool offered =
        std::find(std::begin(Mp3BitRates), std::end(Mp3BitRates), rate) != std::end(Mp3BitRates);
    return offered ? rate : DefaultMp3BitRate;
}

QString NotAnIntegerMessage(const QString& text) {
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

QChar Mp3ModeFromText(const QString& text) {
    for (const ModeEntry& mode : Modes)
        if (text == QLatin1String(mode.name)) return QLatin1Char(mode.letter);
    return QLatin1Char('s');
}

QString Mp3ModeName(QChar letter) {
    for (const ModeEntry& mode : Modes)
        if (letter == QLatin1Char(mode.letter)) return QLatin1String(mode.name);
    return QStringLiteral("stereo");
}

QStringList Mp3ModeNames() {
    QStringList names;
    for (const ModeEntry& mode : Modes) names << QLatin1String(mode.name);
    return names;
}

QString BuildMp3CommandLine(const Engine& engine) {
    return QStringLiteral("lame -b ") + QString::number(engine.folders.mp3BitRate) +
           QStringLiteral(" -m ") + engine.folders.mp3Mode + QLatin1Char(' ') +
           ExtractFileName(engine.recorder.file) + QLatin1Char(' ') + engine.folders.mp3FileName;
}

QStringList Mp3EncoderArguments(const Engine& engine) {
    return {QStringLiteral("-b"),
            QString::number(engine.folders.mp3BitRate),
            QStringLiteral("-m"),
            QString(engine.folders.mp3Mode),
            ExtractFileName(engine.recorder.file),
            engine.folders.mp3FileName};
}

QString FindMp3Encoder(const QString& ownFolder) {
    const QFileInfo beside(QDir(ownFolder).filePath(EncoderName));
    if (!ownFolder.isEmpty() && beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(EncoderName);
}

QString Mp3EncoderPath() { return FindMp3Encoder(QCoreApplication::applicationDirPath()); }

}  // namespace tonalyx::files
