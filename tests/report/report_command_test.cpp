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
#include <complex>
#include <numbers>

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
