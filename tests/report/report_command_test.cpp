// `tonalyx report` as a user runs it: the sequence written with --signal (in
// the plain or the extensible WAVE header), processed outside the program by
// sox or spoiled by hand and read back with --analyse; a run that its own
// health fails exits 1; report.csv under the locale's separators; and one run
// on the virtual loopback with a path given on the command line.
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

// Runs `tonalyx COMMAND ...`.
CommandRun Program(const QStringList& arguments, int timeoutMs = 120000,
                   const QString& locale = QString()) {
    QProcess process;
    if (!locale.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), locale);
        environment.insert(QStringLiteral("LANG"), locale);
        process.setProcessEnvironment(environment);
    }
    process.start(QStringLiteral(TONALYX_BINARY_DIR "/src/app/tonalyx"), arguments);
    process.waitForFinished(timeoutMs);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

CommandRun Tonalyx(const QStringList& arguments, int timeoutMs = 120000,
                   const QString& locale = QString()) {
    return Program(QStringList{QStringLiteral("report")} + arguments, timeoutMs, locale);
}

// The value of a figure (by its key) in the JSON the command printed.
double Figure(const QJsonObject& json, const QString& key, const QString& channel) {
    for (const QJsonValue& v : json["figures"].toArray()) {
        const QJsonObject f = v.toObject();
        if (f["key"].toString() == key && f["channel"].toString() == channel)
            return f["value"].toDouble(NAN);
    }
    ADD_FAILURE() << "no figure " << key.toStdString() << " " << channel.toStdString();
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
    EXPECT_TRUE(json["health"]["dropouts"].toArray().isEmpty());
    EXPECT_FALSE(json["health"]["resampling"]["raised"].toBool())
        << json["health"]["resampling"]["text"].toString().toStdString();
    EXPECT_EQ(json["verdict"].toString(), "pass");
    // 0.1 s of silence in front; the one-pole low-pass delays the chirp a little.
    EXPECT_NEAR(Figure(json, "latency_frames", "both"), 4410.0, 0.5);
    EXPECT_NEAR(Figure(json, "drift_ppm", "both"), 0.0, 0.1);
    const double db997 = 20 * std::log10(SoxOnePole(997, 10000, 44100));
    // THD+N: the dithered 16-bit sequence's own error (TPDF dither and
    // rounding, 1/4 LSB^2, white) through the low-pass, against the tone
    // through it; the gain changes neither share.
    double shaped = 0.0;
    for (double hz = 20.0; hz <= 20000.0; hz += 1.0)
        shaped += std::pow(SoxOnePole(hz, 10000, 44100), 2);
    const double floorDb =
        10 * std::log10(2.0 / 4.0 / (32768.0 * 32768.0) / 22050.0 * shaped) + 1.0 - 2 * db997;
    for (const QString& channel : {QStringLiteral("left"), QStringLiteral("right")}) {
        EXPECT_NEAR(Figure(json, "level", channel), -7.0 + db997, 0.02);
        EXPECT_NEAR(Figure(json, "thd_n", channel), floorDb, 0.3);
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
    EXPECT_TRUE(json["health"]["dropouts"].toArray().isEmpty());
    EXPECT_FALSE(json["health"]["resampling"]["raised"].toBool());
    EXPECT_NEAR(Figure(json, "latency_frames", "both"), 4410.0, 0.05);
    const double level = -1.0 + 20 * std::log10(0.5);
    // The dithered 16-bit sequence's error (1/4 LSB^2, white) at half level,
    // in band, in dBFS (a full-scale sine, power 1/2, is 0 dBFS).
    const double roundingDbfs =
        10 * std::log10(2.0 * 0.25 / 4.0 / (32768.0 * 32768.0) * 19980.5 / 22050.0);
    const QString channels[2] = {QStringLiteral("left"), QStringLiteral("right")};
    for (int c = 0; c < 2; ++c) {
        // sox's dB refer to an rms of 1, dBFS to that of a full-scale sine.
        const double noiseDbfs = bandRms[c] + 10 * std::log10(2.0);
        const double thdn =
            10 * std::log10(std::pow(10, noiseDbfs / 10) + std::pow(10, roundingDbfs / 10)) - level;
        std::cout << channels[c].toStdString() << ": noise " << noiseDbfs << " dBFS, THD+N " << thdn
                  << " dB predicted\n";
        EXPECT_NEAR(Figure(json, "level", channels[c]), level, 0.01);
        EXPECT_NEAR(Figure(json, "noise", channels[c]), noiseDbfs, 0.1);
        EXPECT_NEAR(Figure(json, "thd_n", channels[c]), thdn, 0.1);
    }
}

TEST(ReportCommand, RefusesBadUsageWithStatusTwo) {
    EXPECT_EQ(Tonalyx({QStringLiteral("--rate"), QStringLiteral("22050")}).status, 2);
    EXPECT_EQ(Tonalyx({QStringLiteral("--format"), QStringLiteral("s8")}).status, 2);
    const CommandRun weighting = Tonalyx({QStringLiteral("--weighting"), QStringLiteral("b")});
    EXPECT_EQ(weighting.status, 2);
    EXPECT_TRUE(weighting.err.contains("--weighting must be a, ccir or none"))
        << weighting.err.toStdString();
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

// --channels: a count or a list of channels and ranges, each from 1 to 8 and
// named once; anything else is bad usage in one line.
TEST(ReportCommand, RefusesABadChannelChoiceInOneLine) {
    const struct {
        const char* value;
        const char* says;
    } cases[] = {
        {"0", "channels run from 1 to 8"},       {"9", "channels run from 1 to 8"},
        {"3-1", "the range 3-1 runs backwards"}, {"1,2,2", "channel 2 is named twice"},
        {"1-4,3", "channel 3 is named twice"},   {"1,x", "'x' is not a channel number"},
        {"1-2-3", "'1-2-3' is not a range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const CommandRun r =
            Tonalyx({QStringLiteral("--virtual-audio"), QStringLiteral("--output"),
                     QStringLiteral("0"), QStringLiteral("--input"), QStringLiteral("0"),
                     QStringLiteral("--channels"), QString::fromLatin1(c.value)});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        // One line of ours (Qt may add its own about the runtime folder).
        int lines = 0;
        for (const QByteArray& line : r.err.split('\n'))
            if (line.startsWith("tonalyx")) ++lines;
        EXPECT_EQ(lines, 1) << r.err.toStdString();
    }
}

// A device with fewer channels than asked for: the run fails (status 1)
// saying how many it has; a limit on a channel the run does not measure is
// bad usage with its line.
TEST(ReportCommand, ChannelsTheDeviceOrTheRunDoesNotHaveAreRefused) {
    QTemporaryDir dir;
    const CommandRun fewer =
        Tonalyx({QStringLiteral("--virtual-audio"), QStringLiteral("--output"), QStringLiteral("0"),
                 QStringLiteral("--input"), QStringLiteral("0"), QStringLiteral("--channels"),
                 QStringLiteral("1-8"), QStringLiteral("--path"), QStringLiteral("channels=4"),
                 QStringLiteral("--out"), dir.path()});
    EXPECT_EQ(fewer.status, 1);
    EXPECT_TRUE(
        fewer.err.contains("The playback device has 4 channel(s); channel 8 was asked for."))
        << fewer.err.toStdString();
    const QString limits = dir.filePath(QStringLiteral("limits.toml"));
    QFile file(limits);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[[limit]]\nkey = \"crosstalk_1k\"\nchannel = \"ch1_to_ch5\"\nmax = -60.0\n");
    file.close();
    const CommandRun limit =
        Tonalyx({QStringLiteral("--virtual-audio"), QStringLiteral("--output"), QStringLiteral("0"),
                 QStringLiteral("--input"), QStringLiteral("0"), QStringLiteral("--channels"),
                 QStringLiteral("1-4"), QStringLiteral("--limits"), limits});
    EXPECT_EQ(limit.status, 2);
    EXPECT_TRUE(limit.err.contains("limits.toml:3: crosstalk_1k has no channel 'ch1_to_ch5'"))
        << limit.err.toStdString();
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
    EXPECT_GE(Figure(json, "latency_frames", "both"), 300.0);
    EXPECT_LE(Figure(json, "latency_frames", "both"), 300.0 + 4410.0);
    EXPECT_NEAR(Figure(json, "drift_ppm", "both"), 50.0, 0.1);
    EXPECT_NEAR(Figure(json, "crosstalk_1k", "left_to_right"), -70.0, 0.3);
    EXPECT_NEAR(Figure(json, "harmonic_2", "left"), -81.0, 0.2);
    EXPECT_NEAR(Figure(json, "level", "right"), -7.0, 0.05);
    EXPECT_EQ(json["run"]["playback"]["audio_system"].toString(), "virtual");
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("report.html"))));
}

namespace {

// The format tag and bits per sample of a WAVE file's format chunk, and its
// channel mask or 0 (plain header).
struct WaveHeader {
    int formatTag = 0, bits = 0;
    int subFormat = 0;  // the first two bytes of the extensible header's sub-format
};

WaveHeader ReadHeader(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.read(200);
    const qsizetype fmt = bytes.indexOf("fmt ");
    EXPECT_GE(fmt, 0);
    auto u16 = [&](qsizetype at) {
        return static_cast<int>(static_cast<uint8_t>(bytes[at])) |
               static_cast<int>(static_cast<uint8_t>(bytes[at + 1])) << 8;
    };
    WaveHeader h;
    h.formatTag = u16(fmt + 8);
    h.bits = u16(fmt + 22);
    if (h.formatTag == 0xFFFE) h.subFormat = u16(fmt + 32);
    return h;
}

// The data chunk of a plain 16-bit stereo WAVE file with `frames` frames cut
// out at frame `at`, sizes mended.
void CutFrames(const QString& path, long long at, int frames) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype data = bytes.indexOf("data") + 8;
    bytes.remove(data + at * 4, frames * 4);
    auto put32 = [&](qsizetype where, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[where + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put32(4, static_cast<uint32_t>(bytes.size() - 8));
    put32(data - 4, static_cast<uint32_t>(bytes.size() - data));
    file.resize(0);
    file.seek(0);
    file.write(bytes);
}

}  // namespace

// 16-bit in the plain header; 24-bit and float in the extensible one, and
// each reads back as the sequence, bit for bit.
TEST(ReportCommand, WritesTheSequenceInTheHeaderItsFormatNeedsAndReadsItBackBitExact) {
    QTemporaryDir dir;
    struct Case {
        const char* format;
        int tag, bits, subFormat;
    };
    for (const Case& c :
         {Case{"s16", 1, 16, 0}, Case{"s24", 0xFFFE, 24, 1}, Case{"f32", 0xFFFE, 32, 3}}) {
        const QString file = dir.filePath(QStringLiteral("%1.wav").arg(QLatin1String(c.format)));
        CommandRun r = Tonalyx({QStringLiteral("--signal"), file, QStringLiteral("--format"),
                                QLatin1String(c.format)});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const WaveHeader h = ReadHeader(file);
        EXPECT_EQ(h.formatTag, c.tag) << c.format;
        EXPECT_EQ(h.bits, c.bits) << c.format;
        EXPECT_EQ(h.subFormat, c.subFormat) << c.format;
        r = Tonalyx({QStringLiteral("--analyse"), file, QStringLiteral("--format"),
                     QLatin1String(c.format), QStringLiteral("--out"),
                     dir.filePath(QLatin1String(c.format)), QStringLiteral("--json")});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QJsonObject json = QJsonDocument::fromJson(r.out).object();
        EXPECT_TRUE(json["health"]["bit_exact"]["equal"].toBool())
            << c.format << ": " << json["health"]["bit_exact"]["text"].toString().toStdString();
        EXPECT_EQ(json["run"]["dither"].toBool(), QLatin1String(c.format) != "f32");
    }
    // Without dither, and told so: bit-exact; taken for dithered: one step off.
    const QString plain = dir.filePath(QStringLiteral("plain.wav"));
    ASSERT_EQ(Tonalyx({QStringLiteral("--signal"), plain, QStringLiteral("--no-dither")}).status,
              0);
    CommandRun r = Tonalyx({QStringLiteral("--analyse"), plain, QStringLiteral("--no-dither"),
                            QStringLiteral("--out"), dir.filePath(QStringLiteral("p1")),
                            QStringLiteral("--json")});
    EXPECT_TRUE(QJsonDocument::fromJson(r.out)["health"]["bit_exact"]["equal"].toBool());
    r = Tonalyx({QStringLiteral("--analyse"), plain, QStringLiteral("--out"),
                 dir.filePath(QStringLiteral("p2")), QStringLiteral("--json")});
    const QJsonObject json = QJsonDocument::fromJson(r.out).object();
    EXPECT_FALSE(json["health"]["bit_exact"]["equal"].toBool());
    EXPECT_EQ(json["health"]["bit_exact"]["max_difference_lsb"].toDouble(), 1.0);
}

// One frame cut out of the tone: the run fails (status 1) naming the drop
// and where it is, in the summary, the JSON and the page.
TEST(ReportCommand, ARunItsOwnHealthFailsExitsOneAndSaysWhy) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sequence.wav"));
    ASSERT_EQ(Tonalyx({QStringLiteral("--signal"), file}).status, 0);
    // The tone's analysis window runs from frame 136710 for 88200 frames.
    CutFrames(file, 150000, 1);
    const QString out = dir.filePath(QStringLiteral("report"));
    const CommandRun r = Tonalyx({QStringLiteral("--analyse"), file, QStringLiteral("--out"), out});
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("1 frame lost at 3.4014 s (frame 150000), both channels"))
        << r.err.toStdString();
    QFile report(out + "/report.json");
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(report.readAll()).object();
    EXPECT_FALSE(json["ok"].toBool());
    EXPECT_EQ(json["verdict"].toString(), "fail");
    ASSERT_EQ(json["health"]["dropouts"].toArray().size(), 1);
    EXPECT_EQ(json["health"]["dropouts"][0]["frame"].toInt(), 150000);
    QFile page(out + "/report.html");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral("verdict fail")));
    EXPECT_TRUE(html.contains(QStringLiteral("1 frame lost at 3.4014 s")));
}

// report.csv under a locale with a decimal point and one with a decimal
// comma, read back.
TEST(ReportCommand, CsvFollowsTheLocaleAndReadsBack) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sequence.wav"));
    ASSERT_EQ(Tonalyx({QStringLiteral("--signal"), file}).status, 0);
    struct Locale {
        const char* name;
        QChar separator, decimal;
    };
    for (const Locale& l : {Locale{"en_US.UTF-8", QLatin1Char(','), QLatin1Char('.')},
                            Locale{"de_DE.UTF-8", QLatin1Char(';'), QLatin1Char(',')}}) {
        const QString out = dir.filePath(QLatin1String(l.name));
        const CommandRun r =
            Tonalyx({QStringLiteral("--analyse"), file, QStringLiteral("--out"), out}, 120000,
                    QLatin1String(l.name));
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        QFile csv(out + "/report.csv");
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
        const QByteArray bytes = csv.readAll();
        EXPECT_FALSE(bytes.contains('\0')) << l.name;
        const QStringList lines =
            QString::fromUtf8(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_GT(lines.size(), 50);
        EXPECT_EQ(lines[0].split(l.separator).size(), 7) << l.name;
        bool sawLevel = false;
        for (const QString& line : lines.mid(1)) {
            const QStringList f = line.split(l.separator);
            ASSERT_EQ(f.size(), 7) << l.name << ": " << line.toStdString();
            if (f[0] != QLatin1String("level") || f[2] != QLatin1String("left")) continue;
            QString number = f[3];
            EXPECT_TRUE(number.contains(l.decimal)) << number.toStdString();
            number.replace(l.decimal, QLatin1Char('.'));
            EXPECT_NEAR(number.toDouble(), -1.0, 0.01) << l.name;
            sawLevel = true;
        }
        EXPECT_TRUE(sawLevel) << l.name;
    }
}

namespace {

// The test sequence as a 32-bit float WAVE file in `dir`; its bytes.
QByteArray SequenceFile(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    const CommandRun made = Tonalyx(
        {QStringLiteral("--signal"), path, QStringLiteral("--format"), QStringLiteral("f32")});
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

// Where the samples of a WAVE file's bytes start (after "data" and its size).
qsizetype DataOffset(const QByteArray& bytes) { return bytes.indexOf("data") + 8; }

}  // namespace

// Samples that are no numbers are not silence: the run fails, and all three
// report files say why.
TEST(ReportCommand, ARecordingWithNonNumbersFailsAndEveryFileSaysWhy) {
    QTemporaryDir dir;
    QByteArray bytes = SequenceFile(dir, QStringLiteral("sequence.wav"));
    const qsizetype data = DataOffset(bytes);
    ASSERT_GT(bytes.size(), data + 8 * 100000);
    const float nan = std::nanf("");
    for (int frame : {44100, 50000, 90000})  // left channel of three frames
        std::memcpy(bytes.data() + data + 8 * frame, &nan, sizeof nan);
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
    EXPECT_TRUE(json["failure"].toString().contains(reason))
        << json["failure"].toString().toStdString();
    EXPECT_TRUE(
        QString::fromUtf8(ReadBytes(folder + QStringLiteral("/report.csv"))).contains(reason));
    EXPECT_TRUE(QString::fromUtf8(ReadBytes(folder + QStringLiteral("/report.html")))
                    .contains(QStringLiteral("The report failed: ")));
    EXPECT_TRUE(
        QString::fromUtf8(ReadBytes(folder + QStringLiteral("/report.html"))).contains(reason));
}

// A data chunk whose size says more than the file holds (0xFFFFFFFF, as a
// recorder writes before it knows the length) is read as far as it goes; the
// run stays good and says so on stderr and in the report's methods.
TEST(ReportCommand, ARecordingCutShortIsMeasuredWithANote) {
    QTemporaryDir dir;
    QByteArray bytes = SequenceFile(dir, QStringLiteral("sequence.wav"));
    const qsizetype data = DataOffset(bytes);
    ASSERT_GT(bytes.size(), data);
    const quint32 unknown = 0xFFFFFFFF;
    std::memcpy(bytes.data() + data - 4, &unknown, sizeof unknown);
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

namespace {

void WriteText(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

}  // namespace

// Limits and a baseline on the sequence read back: 0 when they hold, 3 when
// one fails (the run itself went well), 2 for a bad limits file or baseline,
// said in one line with its line number.
TEST(ReportCommand, LimitsAndABaselineSetTheExitStatus) {
    QTemporaryDir dir;
    auto file = [&](const char* name) { return dir.filePath(QLatin1String(name)); };
    ASSERT_EQ(Tonalyx({QStringLiteral("--signal"), file("seq.wav")}).status, 0);
    // The same sequence 2 dB lower.
    ASSERT_EQ(Tonalyx({QStringLiteral("--signal"), file("low.wav"), QStringLiteral("--level"),
                       QStringLiteral("-3")})
                  .status,
              0);
    WriteText(file("pass.toml"),
              "[[limit]]\nkey = \"thd_n\"\nmax = -80\n[[limit]]\nkey = "
              "\"dropouts\"\nmax = 0\n");
    WriteText(file("fail.toml"),
              "[[limit]]\nkey = \"level\"\nmin = -1.5\n\n[[limit]]\n"
              "key = \"thd_n\"\nchannel = \"right\"\nmax = -120\n");
    WriteText(file("bad.toml"), "[[limit]]\nkey = \"thd_n\"\nchannel = \"centre\"\nmax = -80\n");
    const CommandRun base = Tonalyx({QStringLiteral("--analyse"), file("seq.wav"),
                                     QStringLiteral("--out"), file("base"), QStringLiteral("-q")});
    ASSERT_EQ(base.status, 0) << base.err.toStdString();
    QFile baseJson(file("base/report.json"));
    ASSERT_TRUE(baseJson.open(QIODevice::ReadOnly));
    QJsonObject v3 = QJsonDocument::fromJson(baseJson.readAll()).object();
    v3["schema_version"] = 3;
    WriteText(file("v3.json"), QJsonDocument(v3).toJson());

    const QString seq = file("seq.wav"), low = file("low.wav");
    struct Case {
        const char* name;
        QStringList arguments;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"limits hold", {"--analyse", seq, "--limits", file("pass.toml")}, 0, ""},
        {"a limit fails",
         {"--analyse", seq, "--limits", file("fail.toml")},
         3,
         "Limit failed: thd_n right is -92."},
        {"bad limits file",
         {"--analyse", seq, "--limits", file("bad.toml")},
         2,
         "bad.toml:3: thd_n has no channel 'centre'"},
        {"limits file missing",
         {"--analyse", seq, "--limits", file("none.toml")},
         1,
         "cannot read the limits file"},
        {"the baseline itself", {"--analyse", seq, "--compare", file("base/report.json")}, 0, ""},
        {"2 dB lower",
         {"--analyse", low, "--level", "-3", "--compare", file("base/report.json")},
         3,
         "level left: -3.00 dBFS against -1.00 dBFS (-2.00 dB)"},
        {"2 dB lower within 2.5 dB",
         {"--analyse", low, "--level", "-3", "--compare", file("base/report.json"), "--tolerance",
          "2.5"},
         0,
         ""},
        {"baseline of schema version 3",
         {"--analyse", seq, "--compare", file("v3.json")},
         2,
         "schema version 3; this program reads versions 1 and 2"},
        {"tolerance alone",
         {"--analyse", seq, "--tolerance", "1"},
         2,
         "--tolerance needs --compare"},
        {"repeat of a file", {"--analyse", seq, "--repeat", "3"}, 2, "--repeat needs a run"},
    };
    for (const Case& c : cases) {
        const CommandRun r = Tonalyx(c.arguments + QStringList{QStringLiteral("--out"), file("out"),
                                                               QStringLiteral("--json")});
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << c.name << ": " << r.err.toStdString();
        if (c.status != 3) continue;
        const QJsonObject json = QJsonDocument::fromJson(r.out).object();
        EXPECT_EQ(json["verdict"].toString(), "fail") << c.name;
        EXPECT_TRUE(json["ok"].toBool()) << c.name;
    }
    // A bad limits file stops a run on devices before anything plays.
    const CommandRun r =
        Tonalyx({QStringLiteral("--virtual-audio"), QStringLiteral("--output"), QStringLiteral("0"),
                 QStringLiteral("--input"), QStringLiteral("0"), QStringLiteral("--limits"),
                 file("bad.toml"), QStringLiteral("--out"), file("never")},
                5000);
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(QDir(file("never")).exists());
}

// The matrix on the virtual devices, which take 44100 Hz 16-bit only: one
// report runs (about 21 s), the rest are refused in words, and the summary
// links the report and holds its verdict against the limits.
TEST(MatrixCommand, RunsWhatTheVirtualDevicesTakeAndNamesWhatTheyRefuse) {
    QTemporaryDir dir;
    WriteText(dir.filePath(QStringLiteral("limits.toml")),
              "[[limit]]\nkey = \"level\"\nmin = -7.5\nmax = -6.5\n[[limit]]\nkey = \"imd_smpte\"\n"
              "max = -100\n");
    const CommandRun r = Program(
        {QStringLiteral("matrix"), QStringLiteral("--virtual-audio"), QStringLiteral("--output"),
         QStringLiteral("0"), QStringLiteral("--input"), QStringLiteral("0"),
         QStringLiteral("--path"), QStringLiteral("gain=-6,h3=-80"), QStringLiteral("--rates"),
         QStringLiteral("44100,48000"), QStringLiteral("--formats"), QStringLiteral("s16,f32"),
         QStringLiteral("--limits"), dir.filePath(QStringLiteral("limits.toml")),
         QStringLiteral("--out"), dir.path(), QStringLiteral("--json")});
    // The third harmonic at -80 dB puts IMD above -100 dB: that limit fails.
    EXPECT_EQ(r.status, 3) << r.err.toStdString();
    EXPECT_TRUE(
        r.err.contains("matrix: 48000 Hz s16 refused: the playback device does not take "
                       "48000 Hz s16"))
        << r.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(json["ran"].toInt(), 1);
    EXPECT_EQ(json["refused"].toInt(), 3);
    const QJsonArray combinations = json["combinations"].toArray();
    ASSERT_EQ(combinations.size(), 4);
    const QJsonObject ran = combinations[0].toObject();
    EXPECT_EQ(ran["rate_hz"].toInt(), 44100);
    EXPECT_EQ(ran["format"].toString(), "s16");
    EXPECT_EQ(ran["verdict"].toString(), "fail");
    EXPECT_EQ(ran["limits_failed"].toInt(), 2);  // IMD of each channel
    EXPECT_NEAR(ran["figures"]["level"]["value"].toDouble(), -7.0, 0.05);
    EXPECT_EQ(ran["report"].toString(), "44100-s16/report.json");
    for (qsizetype i = 1; i < 4; ++i) {
        EXPECT_EQ(combinations[i]["status"].toString(), "refused");
        EXPECT_TRUE(combinations[i]["refusal"].toString().contains("does not take"));
    }
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("44100-s16/report.html"))));
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("48000-s16"))).exists());
    QFile page(dir.filePath(QStringLiteral("matrix.html")));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    EXPECT_TRUE(html.contains("<a href=\"44100-s16/report.html\">fail</a>"));
    EXPECT_EQ(html.count("<td class=\"v\">refused</td>"), 3);
}
