// Runs soxi and sndfile-info on a file and picks out rate, channels, frames.
#include "wave_readers.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <cstring>

namespace {

QString Run(const QString& program, const QStringList& args, bool* ok) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    *ok = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
          process.exitCode() == 0;
    return QString::fromLocal8Bit(process.readAll());
}

long long Field(const QString& text, const QString& pattern) {
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(text);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

}  // namespace

ReaderReport ReadWithSoxi(const QString& path) {
    ReaderReport report;
    bool ok1 = false, ok2 = false, ok3 = false;
    const QString rate = Run(QStringLiteral("soxi"), {QStringLiteral("-r"), path}, &ok1);
    const QString channels = Run(QStringLiteral("soxi"), {QStringLiteral("-c"), path}, &ok2);
    const QString frames = Run(QStringLiteral("soxi"), {QStringLiteral("-s"), path}, &ok3);
    report.ok = ok1 && ok2 && ok3;
    report.rate = rate.trimmed().toLongLong();
    report.channels = channels.trimmed().toLongLong();
    report.frames = frames.trimmed().toLongLong();
    report.output = rate + channels + frames;
    return report;
}

ReaderReport ReadWithSndfile(const QString& path) {
    ReaderReport report;
    bool ok = false;
    report.output = Run(QStringLiteral("sndfile-info"), {path}, &ok);
    report.rate = Field(report.output, QStringLiteral("Sample Rate\\s*:\\s*(\\d+)"));
    report.channels = Field(report.output, QStringLiteral("\\nChannels\\s*:\\s*(\\d+)"));
    report.frames = Field(report.output, QStringLiteral("Frames\\s*:\\s*(\\d+)"));
    // sndfile-info exits 0 even for files it cannot open; only an opened file
    // gets the summary with its frame count.
    report.ok = ok && report.frames >= 0;
    return report;
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

uint32_t U32At(const QByteArray& bytes, int offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes.at(offset + i));
    return value;
}

std::vector<int16_t> DataSamples(const QByteArray& bytes) {
    std::vector<int16_t> samples;
    if (bytes.size() <= 44) return samples;
    samples.resize(static_cast<size_t>(bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.constData() + 44, samples.size() * 2);
    return samples;
}
