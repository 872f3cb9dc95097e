// The result tables: their lines, their dB conversion and their writers.
#include "result_tables.h"

#include "core/number_format.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tonalyx::files {

namespace {

QString NativePath(const QString& path) { return QDir::toNativeSeparators(path); }

constexpr double DbSpan = 120.0;

// Bins written to the averaged table: those below 20 kHz, 0 to the highest
// bin but one (0 ... 1857 at 44100 Hz).
int AverageTableBins(const Engine& engine) {
    return std::clamp(engine.format.maxBin, 0, SpectrumRowSize);
}

// The frequency of bin k (k >= 0) with one decimal, rounded halves away from
// zero. k x 10.7666 is worked out exactly in whole 0.0001 Hz (the bin width
// is a whole number of them at every rate): in double the product can fall
// just below a half (1750 x 10.7666 gives 18841.5499...) and round the wrong
// way.
QString BinFrequencyText(int k, int64_t binWidthTenThousandths, QChar decimal) {
    const int64_t tenths = (k * binWidthTenThousandths + 500) / 1000;
    return QString::number(tenths / 10) + decimal + QChar(u'0' + int(tenths % 10));
}

// Writes a table line by line straight to the file (no buffering in between),
// so a failure in the middle leaves every line before it in the file.
class TableFile {
  public:
    TableFile(Engine& engine, const QString& path) : engine_(engine), file_(path) {}

    bool Create() {
        if (file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            return true;
        ReportCreateError(engine_, file_.fileName(), file_.errorString());
        return false;
    }

    // One line; it ends with CR LF.
    bool WriteLine(const QString& line) {
        const QByteArray bytes = (line + QStringLiteral("\r\n")).toLocal8Bit();
        // A short write (the disk filled up within the line) is followed by
        // one more attempt, which then fails with the system's reason.
        qsizetype done = 0;
        while (done < bytes.size()) {
            const qint64 written = file_.write(bytes.constData() + done, bytes.size() - done);
            if (written <= 0) break;
            done += written;
        }
        if (done == bytes.size()) return true;
        const QString reason = file_.errorString();
        file_.close();
        ReportWriteError(engine_, file_.fileName(), reason);
        return false;
    }

    void Close() { file_.close(); }

  private:
    Engine& engine_;
    QFile file_;
};

}  // namespace

void ReportCreateError(Engine& engine, const QString& path, const QString& reason) {
    engine.Dialogs().ShowMessage(
        QStringLiteral("Cannot create file \"%1\". %2").arg(NativePath(path), reason));
}

void ReportWriteError(Engine& engine, const QString& path, const QString& reason) {
    engine.Dialogs().ShowMessage(
        QStringLiteral("Error writing file \"%1\".\r%2").arg(NativePath(path), reason));
}

double ExportDb(double amplitude) {
    if (amplitude < DbFloorAmplitude) amplitude = DbFloorAmplitude;
    return (LnFullScale - std::log(amplitude)) / LnDbSpan * (-DbSpan);
}

QStringList SweepCsvLines(const Engine& engine) {
    const QChar decimal = engine.folders.decimalSeparator;
    const QString device = engine.devices.sourceName[2];
    const QString left = QStringLiteral("Response-") + device + QStringLiteral("-Left");
    const QString right = QStringLiteral("Response-") + device + QStringLiteral("-Right");
    QStringList lines{
        QStringList{QStringLiteral("Frequency"), left, left, right, right}.join(
            engine.folders.listSeparator),
        QStringList{QStringLiteral("Hz"), QStringLiteral("Units"), QStringLiteral("dB"),
                    QStringLiteral("Units"), QStringLiteral("dB")}
            .join(engine.folders.listSeparator)};
    // Point 0 is stored before the level has settled at the first frequency
    // and is left out. Whole frequencies (the steps of 10 to 200 Hz) are
    // written without decimals, those of a sweep by octaves with two.
    const int32_t count = std::min(engine.measurements.sweepCount, SweepTableSize);
    bool whole = true;
    for (int32_t i = 1; i < count; ++i)
        whole = whole && engine.measurements.sweepFreqLeft[i] ==
                             std::trunc(engine.measurements.sweepFreqLeft[i]);
    for (int32_t i = 1; i < count; ++i) {
        const double levelLeft = engine.measurements.sweepLevelLeft[i],
                     levelRight = engine.measurements.sweepLevelRight[i];
        lines << QStringList{FixedText(engine.measurements.sweepFreqLeft[i], whole ? 0 : 2,
                                       decimal),
                             FixedText(levelLeft, 0, decimal),
                             FixedText(ExportDb(levelLeft), 2, decimal),
                             FixedText(levelRight, 0, decimal),
                             FixedText(ExportDb(levelRight), 2, decimal)}
                     .join(engine.folders.listSeparator);
    }
    return lines;
}

QStringList AverageCsvLines(Engine& engine) {
    const QChar decimal = engine.folders.decimalSeparator;
    // One table from one state of the means: copy them under the lock, make
    // the lines from the copy so the pump is not held up.
    int bins = 0;
    int64_t binWidth = 0;
    // Room for the longest table, made before the lock is taken (the pump
    // never waits for an allocation).
    std::vector<float> means(4 * static_cast<size_t>(SpectrumRowSize));
    {
        std::lock_guard lock(engine.lock);
        bins = AverageTableBins(engine);
        binWidth = engine.format.binWidthTenThousandths;
        for (int row = 0; row < 4; ++row) {
            const float* source = engine.spectra.average[1 + row / 2][1 + row % 2];
            std::copy(source, source + bins, means.begin() + row * bins);
        }
    }
    const QString device = engine.devices.sourceName[2];
    const QString db = QStringLiteral("dB");
    QStringList lines{
        QStringList{QStringLiteral("Frequency"), QStringLiteral("Generator-Left"),
                    QStringLiteral("Generator-Right"), device + QStringLiteral("-Left"),
                    device + QStringLiteral("-Right")}
            .join(engine.folders.listSeparator),
        QStringList{QStringLiteral("Hz"), db, db, db, db}.join(engine.folders.listSeparator)};
    for (int k = 0; k < bins; ++k) {
        QStringList fields{BinFrequencyText(k, binWidth, decimal)};
        for (int row = 0; row < 4; ++row)
            fields << FixedText(ExportDb(means[row * bins + k]), 2, decimal);
        lines << fields.join(engine.folders.listSeparator);
    }
    return lines;
}

QByteArray TableBytes(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) bytes += (line + QStringLiteral("\r\n")).toLocal8Bit();
    return bytes;
}

namespace {

// Writes the lines to ExportFileName, replacing the file; on a failure the
// user is told and the lines written so far stay.
bool WriteTable(Engine& engine, const QStringList& lines) {
    if (engine.folders.exportFileName.isEmpty()) return false;
    TableFile table(engine, engine.folders.exportFileName);
    if (!table.Create()) return false;
    for (const QString& line : lines)
        if (!table.WriteLine(line)) return false;
    table.Close();
    return true;
}

}  // namespace

bool WriteSweepCsv(Engine& engine) {
    if (engine.folders.exportFileName.isEmpty()) return false;
    return WriteTable(engine, SweepCsvLines(engine));
}

bool WriteAverageCsv(Engine& engine) {
    if (engine.folders.exportFileName.isEmpty()) return false;
    return WriteTable(engine, AverageCsvLines(engine));
}

}  // namespace tonalyx::files
