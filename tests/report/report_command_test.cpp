// `tonalyx report` as a user runs it: the sequence written with --signal,
// processed outside the program by sox and read back with --analyse, and one
// run on the virtual loopback with a path given on the command line.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <complex>
#include <iostream>
#include <numbers>
#include <vector>

namespace {

struct CommandRun {
    int status = -1;
    QByteArray out, err;
};

CommandRun Tonalyx(const QStringList& arguments, int timeoutMs = 120000) {
    QProcess process;
    process.start(QStringLiteral(TONALYX_BINARY_DIR "/src/app/tonalyx"),
                  QStringList{QStringLiteral("report")} + arguments);
    process.waitForFinished(timeoutMs);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// The value of a figure in the JSON the command printed.
double Figure(const QJsonObject& json, const QString& figure, const QString& channel,
              const QString& unit) {
    for (const QJsonValue& v : json["figures"].toArray()) {
        const QJsonObject f = v.toObject();
        if (f["figure"].toString() == figure && f["channel"].toString() == channel &&
            f["unit"].toString() == unit)
            return f["value"].toDouble(NAN);
    }
    ADD_FAILURE() << "no figure " << figure.toStdString() << " " << channel.toStdString();
    return NAN;
}

// sox's single-pole low-pass, y[n] = (1 - a) x[n] + a y[n - 1] with
// a = exp(-2 pi f / rate), as a gain at `hz`.
double SoxOnePole(double hz, double cornerHz, double rate) {
    const double a = std::exp(-2.0 * std::numbers::pi * cornerHz / rate);
    return (1.0 - a) / std::abs(1.0 - a * std::polar(1.0, -2.0 * std::numbers::pi * hz / rate));
}

// Runs sox; its standard error (where `stats` reports), empty on failure.
QByteArray Sox(const QStringList& arguments) {
    QProcess sox;
    sox.start(QStringLiteral("sox"), arguments);
    if (!sox.waitForFinished(60000) || sox.exitCode() != 0) {
        ADD_FAILURE() << "sox " << arguments.join(' ').toStdString() << ": "
                      << sox.readAllStandardError().toStdString();
        return {};
    }
    return sox.readAllStandardError();
}

// The "RMS lev dB" row of sox's `stats` for each channel (sox's dB: an rms of
// 1.0 is 0 dB).
std::vector<double> SoxRmsDb(const QByteArray& stats) {
    for (const QByteArray& line : stats.split('\n')) {
        if (!line.startsWith("RMS lev dB")) continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        std::vector<double> channels;  // after "RMS lev dB Overall"
        for (qsizetype i = 4; i < fields.size(); ++i) channels.push_back(fields[i].toDouble());
        return channels;
    }
    ADD_FAILURE() << "no RMS row in " << stats.toStdString();
    return {};
}

}  // namespace

TEST(ReportCommand, AnalysesTheSequenceAfterSoxAddedGainDelayAndALowPass) {
    if (QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty()) GTEST_SKIP() << "no sox";
    QTemporaryDir dir;
    const QString sequence = dir.filePath(QStringLiteral("sequence.wav"));
    const QString processed = dir.filePath(QStringLiteral("processed.wav"));
    CommandRun r = Tonalyx({QStringLiteral("--signal"), sequence});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();

    // -6 dB, 0.1 s of silence in front, single-pole low-pass at 10 kHz, float out.
    QProcess sox;
    sox.start(QStringLiteral("sox"),
              {sequence, QStringLiteral("-e"), QStringLiteral("floating-point"),
               QStringLiteral("-b"), QStringLiteral("32"), processed, QStringLiteral("gain"),
               QStringLiteral("-6"), QStringLiteral("pad"), QStringLiteral("0.1"),
               QStringLiteral("lowpass"), QStringLiteral("-1"), QStringLiteral("10000")});
    ASSERT_TRUE(sox.waitForFinished(60000));
    ASSERT_EQ(sox.exitCode(), 0) << sox.readAllStandardError().toStdString();

    r = Tonalyx({QStringLiteral("--analyse"), processed, QStringLiteral("--out"),
                 dir.filePath(QStringLiteral("report")), QStringLiteral("--json")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(r.out).object();
    ASSERT_TRUE(json["ok"].toBool()) << r.out.toStdString();
    EXPECT_FALSE(json["health"]["clipping"]["raised"].toBool());
    EXPECT_FALSE(json["health"]["dropout"]["raised"].toBool());
    EXPECT_FALSE(json["health"]["sample_rate_conversion"]["raised"].toBool());
    EXPECT_EQ(Figure(json, "latency", "", "frames"), 4410.0);
    EXPECT_NEAR(Figure(json, "clock drift", "", "ppm"), 0.0, 1.0);
    const double db997 = 20 * std::log10(SoxOnePole(997, 10000, 44100));
    // THD+N: the 16-bit sequence's own rounding error (1/12 LSB^2, white) through
    // the low-pass, against the tone through it; the gain changes neither share.
    double shaped = 0.0;
    for (double hz = 20.0; hz <= 20000.0; hz += 1.0)
        shaped += std::pow(SoxOnePole(hz, 10000, 44100), 2);
    const double floorDb =
        10 * std::log10(2.0 / 12.0 / (32768.0 * 32768.0) / 22050.0 * shaped) + 1.0 - 2 * db997;
    for (const QString& channel : {QStringLiteral("left"), QStringLiteral("right")}) {
        EXPECT_NEAR(Figure(json, "level", channel, "dBFS"), -7.0 + db997, 0.02);
        EXPECT_NEAR(Figure(json, "THD+N", channel, "dB"), floorDb, 0.5);
    }
    const double ref = SoxOnePole(1000, 10000, 44100);
    int points = 0;
    for (const QJsonValue& v : json["response"].toArray()) {
        const QJsonObject p = v.toObject();
        const double hz = p["hz"].toDouble();
        EXPECT_NEAR(p["db"].toDouble(), 20 * std::log10(SoxOnePole(hz, 10000, 44100) / ref), 0.02)
            << hz;
        ++points;
    }
    EXPECT_GT(points, 100);
    for (const char* file : {"report.json", "report.csv", "report.html", "response.png"})
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("report/")) + file)) << file;
}

// White noise from sox's generator mixed onto the sequence at half its level,
// 0.1 s of silence in front. The noise figures are sox's own rms of that noise
// through its 20 Hz - 20 kHz band-pass (sox's "white" noise is not flat near
// the top of the band, so no white-noise share is assumed); THD+N is that
// noise plus the sequence's 16-bit rounding error against the tone.
TEST(ReportCommand, AnalysesTheSequenceAfterSoxAddedNoise) {
    if (QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty()) GTEST_SKIP() << "no sox";
    QTemporaryDir dir;
    const QString sequence = dir.filePath(QStringLiteral("sequence.wav"));
    const QString noise = dir.filePath(QStringLiteral("noise.wav"));
    const QString processed = dir.filePath(QStringLiteral("processed.wav"));
    const CommandRun signal = Tonalyx({QStringLiteral("--signal"), sequence});
    ASSERT_EQ(signal.status, 0) << signal.err.toStdString();
    const QStringList floatOut{QStringLiteral("-e"), QStringLiteral("floating-point"),
                               QStringLiteral("-b"), QStringLiteral("32")};
    // -R: the same noise on every run.
    Sox(QStringList{QStringLiteral("-R"), QStringLiteral("-n"), QStringLiteral("-r"),
                    QStringLiteral("44100"), QStringLiteral("-c"), QStringLiteral("2")} +
        floatOut +
        QStringList{noise, QStringLiteral("synth"), QStringLiteral("19"),
                    QStringLiteral("whitenoise"), QStringLiteral("vol"), QStringLiteral("0.001")});
    Sox(QStringList{QStringLiteral("-m"), QStringLiteral("-v"), QStringLiteral("0.5"), sequence,
                    QStringLiteral("-v"), QStringLiteral("1"), noise} +
        floatOut + QStringList{processed, QStringLiteral("pad"), QStringLiteral("0.1")});
    const std::vector<double> bandRms =
        SoxRmsDb(Sox({noise, QStringLiteral("-n"), QStringLiteral("sinc"),
                      QStringLiteral("20-20000"), QStringLiteral("stats")}));
    ASSERT_EQ(bandRms.size(), 2u);

    const CommandRun r =
        Tonalyx({QStringLiteral("--analyse"), processed, QStringLiteral("--out"),
                 dir.filePath(QStringLiteral("report")), QStringLiteral("--json")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(r.out).object();
    ASSERT_TRUE(json["ok"].toBool()) << r.out.toStdString();
    EXPECT_FALSE(json["health"]["clipping"]["raised"].toBool());
    EXPECT_FALSE(json["health"]["dropout"]["raised"].toBool());
    EXPECT_FALSE(json["health"]["sample_rate_conversion"]["raised"].toBool());
    EXPECT_EQ(Figure(json, "latency", "", "frames"), 4410.0);
    const double level = -1.0 + 20 * std::log10(0.5);
    // The 16-bit rounding error (1/12 LSB^2, white) at half level, in band, in
    // dBFS (a full-scale sine, power 1/2, is 0 dBFS).
    const double roundingDbfs =
        10 * std::log10(2.0 * 0.25 / 12.0 / (32768.0 * 32768.0) * 19980.5 / 22050.0);
    const QString channels[2] = {QStringLiteral("left"), QStringLiteral("right")};
    for (int c = 0; c < 2; ++c) {
        // sox's dB refer to an rms of 1, dBFS to that of a full-scale sine.
        const double noiseDbfs = bandRms[c] + 10 * std::log10(2.0);
        const double thdn =
            10 * std::log10(std::pow(10, noiseDbfs / 10) + std::pow(10, roundingDbfs / 10)) - level;
        std::cout << channels[c].toStdString() << ": noise " << noiseDbfs << " dBFS, THD+N " << thdn
                  << " dB predicted\n";
        EXPECT_NEAR(Figure(json, "level", channels[c], "dBFS"), level, 0.01);
        EXPECT_NEAR(Figure(json, "noise level", channels[c], "dBFS"), noiseDbfs, 0.1);
        EXPECT_NEAR(Figure(json, "THD+N", channels[c], "dB"), thdn, 0.1);
    }
}

TEST(ReportCommand, RefusesBadUsageWithStatusTwo) {
    EXPECT_EQ(Tonalyx({QStringLiteral("--rate"), QStringLiteral("22050")}).status, 2);
    EXPECT_EQ(Tonalyx({QStringLiteral("--format"), QStringLiteral("s8")}).status, 2);
    EXPECT_EQ(Tonalyx({QStringLiteral("--output"), QStringLiteral("0"), QStringLiteral("--input"),
                       QStringLiteral("0"), QStringLiteral("--path"), QStringLiteral("gain=-6")})
                  .status,
              2);
    const CommandRun r =
        Tonalyx({QStringLiteral("--virtual-audio"), QStringLiteral("--output"), QStringLiteral("0"),
                 QStringLiteral("--input"), QStringLiteral("0"), QStringLiteral("--path"),
                 QStringLiteral("wobble=3")});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("wobble")) << r.err.toStdString();
}

// In real time on the virtual devices: about 21 s. The recording starts
// before the playback's first buffer is queued while the devices' clock runs
// (runs here: 6 and 512 frames before), so the latency is the path's delay
// plus that start.
TEST(ReportCommand, VirtualLoopbackWithAPathFromTheCommandLine) {
    QTemporaryDir dir;
    const CommandRun r =
        Tonalyx({QStringLiteral("--virtual-audio"), QStringLiteral("--output"), QStringLiteral("0"),
                 QStringLiteral("--input"), QStringLiteral("0"), QStringLiteral("--path"),
                 QStringLiteral("gain=-6,delay=300,lowpass=15000,h2=-80,h3=-90,"
                                "noise=-100,crosstalk=-70,drift=50"),
                 QStringLiteral("--out"), dir.path(), QStringLiteral("--json")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(r.out).object();
    ASSERT_TRUE(json["ok"].toBool());
    EXPECT_GE(Figure(json, "latency", "", "frames"), 300.0);
    EXPECT_LE(Figure(json, "latency", "", "frames"), 300.0 + 4410.0);
    EXPECT_NEAR(Figure(json, "clock drift", "", "ppm"), 50.0, 1.0);
    EXPECT_NEAR(Figure(json, "crosstalk 1000 Hz", "L->R", "dB"), -70.0, 0.3);
    EXPECT_NEAR(Figure(json, "harmonic 2", "left", "dB"), -81.0, 0.2);
    EXPECT_NEAR(Figure(json, "level", "right", "dBFS"), -7.0, 0.05);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("report.html"))));
}

namespace {

// The test sequence as a 32-bit float WAVE file in `dir`; its bytes.
QByteArray SequenceFile(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    const CommandRun made = Tonalyx({QStringLiteral("--signal"), path, QStringLiteral("--format"),
                                     QStringLiteral("f32")});
    EXPECT_EQ(made.status, 0) << made.err.toStdString();
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

constexpr int SequenceHeaderBytes = 44;  // the plain header --signal writes

}  // namespace

// Samples that are no numbers are not silence: the run fails, and all three
// report files say why.
TEST(ReportCommand, ARecordingWithNonNumbersFailsAndEveryFileSaysWhy) {
    QTemporaryDir dir;
    QByteArray bytes = SequenceFile(dir, QStringLiteral("sequence.wav"));
    ASSERT_GT(bytes.size(), SequenceHeaderBytes + 8 * 100000);
    const float nan = std::nanf("");
    for (int frame : {44100, 50000, 90000})  // left channel of three frames
        std::memcpy(bytes.data() + SequenceHeaderBytes + 8 * frame, &nan, sizeof nan);
    const QString path = dir.filePath(QStringLiteral("nan.wav"));
    WriteBytes(path, bytes);
    const QString folder = dir.filePath(QStringLiteral("report"));

    const CommandRun r = Tonalyx({QStringLiteral("--analyse"), path, QStringLiteral("--out"),
                                  folder, QStringLiteral("--json")});
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    const QString reason = QStringLiteral(
        "holds 3 sample(s) that are no numbers (NaN or infinite); the first is frame 44100");
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(reason)) << r.err.toStdString();
    const QJsonObject json =
        QJsonDocument::fromJson(ReadBytes(folder + QStringLiteral("/report.json"))).object();
    EXPECT_FALSE(json["ok"].toBool());
    EXPECT_TRUE(json["failure"].toString().contains(reason)) << json["failure"].toString().toStdString();
    EXPECT_TRUE(QString::fromUtf8(ReadBytes(folder + QStringLiteral("/report.csv"))).contains(reason));
    EXPECT_TRUE(QString::fromUtf8(ReadBytes(folder + QStringLiteral("/report.html")))
                    .contains(QStringLiteral("The report failed: ")));
    EXPECT_TRUE(QString::fromUtf8(ReadBytes(folder + QStringLiteral("/report.html"))).contains(reason));
}

// A data chunk whose size says more than the file holds (0xFFFFFFFF, as a
// recorder writes before it knows the length) is read as far as it goes; the
// run stays good and says so on stderr and in the report's methods.
TEST(ReportCommand, ARecordingCutShortIsMeasuredWithANote) {
    QTemporaryDir dir;
    QByteArray bytes = SequenceFile(dir, QStringLiteral("sequence.wav"));
    ASSERT_GT(bytes.size(), SequenceHeaderBytes);
    const quint32 unknown = 0xFFFFFFFF;
    std::memcpy(bytes.data() + SequenceHeaderBytes - 4, &unknown, sizeof unknown);
    const QString path = dir.filePath(QStringLiteral("cut.wav"));
    WriteBytes(path, bytes);
    const QString folder = dir.filePath(QStringLiteral("report"));

    const CommandRun r = Tonalyx({QStringLiteral("--analyse"), path, QStringLiteral("--out"),
                                  folder, QStringLiteral("--json")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QString note = QStringLiteral("The file ends before its header says it does");
    EXPECT_TRUE(QString::fromUtf8(r.err).contains(note)) << r.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(r.out).object();
    ASSERT_TRUE(json["ok"].toBool());
    bool noted = false;
    for (const QJsonValue& method : json["methods"].toArray())
        noted = noted || method.toObject()["method"].toString().contains(note);
    EXPECT_TRUE(noted);
}
