// `tonalyx analyse` on WAVE files made by sox, checked against what
// `sox FILE -n stats` reports for the same file (peak and RMS level, DC
// offset) and against the tones the files were made with; and a recording
// made by the program's own recorder.
#include "cli_run.h"
#include "core/engine.h"
#include "dsp/generator.h"
#include "files/wave_file.h"
#include "support/test_engine.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <iostream>

#include <cmath>
#include <map>
#include <mutex>

using namespace tonalyx::dsp;
using namespace tonalyx::files;

namespace {

// The figures `sox FILE -n stats` prints, per channel (the "Overall" column
// of a stereo file left out).
struct SoxStats {
    // One entry per channel, in the file's channel order. A row that sox did not print leaves its
    // vector empty.
    std::vector<double> peakDb, rmsDb, dcOffset;
};

// Returns the last fields of the first line that starts with the label. A stereo row has three
// figures, the overall one first, so with two channels fields 1 and 2 are taken; a mono row has
// one, field 0. A matching row must hold at least as many fields as there are channels.
std::vector<double> SoxRow(const QString& text, const QString& label, int channels) {
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.startsWith(label)) continue;
        const QStringList fields =
            line.mid(label.size())
                .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        std::vector<double> values;
        for (qsizetype i = fields.size() - channels; i < fields.size(); ++i)
            values.push_back(fields[i] == QStringLiteral("-inf") ? -INFINITY
                                                                 : fields[i].toDouble());
        return values;
    }
    return {};
}

SoxStats Stats(const QString& path, int channels) {
    int status = 0;
    const QString text =
        QString::fromLocal8Bit(RunTool(QStringLiteral("sox"), {path, "-n", "stats"}, &status));
    // An ASSERT can't be used in a function that returns a value, so a failing sox is noted here
    // and the figures come back all the same; the test's size check then stops on an empty peak
    // row.
    EXPECT_EQ(status, 0) << text.toStdString();
    return {SoxRow(text, QStringLiteral("Pk lev dB"), channels),
            SoxRow(text, QStringLiteral("RMS lev dB"), channels),
            SoxRow(text, QStringLiteral("DC offset"), channels)};
}

void Sox(const QStringList& arguments) {
    int status = 0;
    const QByteArray text = RunTool(QStringLiteral("sox"), arguments, &status);
    // This ends Sox but not the test that called it, which runs on and fails later on the missing
    // file.
    ASSERT_EQ(status, 0) << text.constData();
}

QJsonObject Analyse(const QString& path) {
    const CliRun run = RunTonalyx({QStringLiteral("analyse"), path, QStringLiteral("--json")});
    EXPECT_EQ(run.status, 0) << run.err.constData();
    // Output that is not JSON parses to an empty object, which then shows as a wrong number of
    // channels or as missing figures.
    return QJsonDocument::fromJson(run.out).object();
}

// A JSON level: null stands for -infinity (silence).
double Level(const QJsonValue& value) { return value.isNull() ? -INFINITY : value.toDouble(); }

// One file to make and what is known of it beforehand. The name serves as file name and as test
// name, so it must be unique and hold only letters, digits and underscores.
struct WaveCase {
    const char* name;
    QStringList make;  // sox arguments after "-D -n", with the output as "@"
    int channels;
    double toneHz;  // 0: no tone expected
    double toneDb;  // the level the tone was made with
    bool truncate = false;
};

class CliAnalyseTest : public ::testing::TestWithParam<WaveCase> {
  protected:
    // A directory for each test, deleted with its files when the fixture object goes.
    QTemporaryDir dir;
};

TEST_P(CliAnalyseTest, AgreesWithSoxStatsAndTheTonesMade) {
    const WaveCase& c = GetParam();
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QString::fromLatin1(c.name) + ".wav");
    // -D turns off sox's dither, which would add noise to the samples, and -n stands for no input
    // file.
    QStringList make{"-D", "-n"};
    // The case table can't know the temporary directory, so its "@" is replaced by the real path
    // here.
    for (const QString& argument : c.make) make << (argument == "@" ? path : argument);
    Sox(make);
    if (c.truncate) {
        // The data chunk says more than the file holds (a recording cut off).
        QFile file(path);
        // After the 44-byte header 29957 bytes are left: 7489 whole frames of 4 bytes and one byte
        // over. The cut therefore falls inside a frame, and the tone must still be found in the
        // 0.17 s that remain.
        ASSERT_TRUE(file.resize(30001));
    }

    const QJsonObject result = Analyse(path);
    const QJsonArray channels = result[QStringLiteral("channels")].toArray();
    ASSERT_EQ(channels.size(), c.channels);
    EXPECT_EQ(result[QStringLiteral("truncated")].toBool(), c.truncate);
    // Run after the file was cut, so sox and the program measure the same samples.
    const SoxStats sox = Stats(path, c.channels);
    ASSERT_EQ(sox.peakDb.size(), static_cast<size_t>(c.channels));
    for (int ch = 0; ch < c.channels; ++ch) {
        const QJsonObject figures = channels[ch].toObject();
        const double peak = Level(figures[QStringLiteral("peak_dbfs")]);
        const double rms = Level(figures[QStringLiteral("rms_dbfs")]);
        // Silence is checked by itself because the difference of two infinities is not a number
        // and can't be held against a tolerance.
        if (std::isinf(sox.peakDb[ch])) {
            EXPECT_TRUE(std::isinf(peak));
            EXPECT_TRUE(std::isinf(rms));
        } else {
            EXPECT_NEAR(peak, sox.peakDb[ch], 0.01) << "channel " << ch;
            EXPECT_NEAR(rms, sox.rmsDb[ch], 0.01) << "channel " << ch;
        }
        // sox prints the offset with six decimals, so its own rounding takes up to 0.5e-6 of this
        // tolerance.
        EXPECT_NEAR(figures[QStringLiteral("dc_offset")].toDouble(), sox.dcOffset[ch], 1.5e-6);
        if (c.toneHz == 0.0) {
            // A file without a tone must give null for both figures, not 0, which could be taken
            // for a frequency or a full-scale level.
            EXPECT_TRUE(figures[QStringLiteral("frequency_hz")].isNull());
            EXPECT_TRUE(figures[QStringLiteral("frequency_level_dbfs")].isNull());
        } else {
            EXPECT_NEAR(figures[QStringLiteral("frequency_hz")].toDouble(), c.toneHz, 0.01);
            EXPECT_NEAR(figures[QStringLiteral("frequency_level_dbfs")].toDouble(), c.toneDb, 0.01);
        }
    }
}

// Covers integer samples of 8 (unsigned), 16, 24 and 32 bits and 32-bit floats, mono and stereo,
// at rates from 22050 to 96000 Hz. Some tones do not fill the file with whole periods: 1234.5 Hz
// over half a second makes 617.25 of them, and the frequency must still come out within 0.01 Hz.
const WaveCase WaveCases[] = {
    {"Sine16Bit44100",
     {"-r", "44100", "-b", "16", "-c", "2", "@", "synth", "1", "sine", "997", "gain", "-6"},
     2,
     997.0,
     -6.0},
    {"Sine16Bit48000",
     {"-r", "48000", "-b", "16", "-c", "2", "@", "synth", "1", "sine", "997", "gain", "-6"},
     2,
     997.0,
     -6.0},
    {"Sine24Bit44100",
     {"-r", "44100", "-b", "24", "-c", "2", "@", "synth", "1", "sine", "997", "gain", "-6"},
     2,
     997.0,
     -6.0},
    {"Sine24Bit48000",
     {"-r", "48000", "-b", "24", "-c", "2", "@", "synth", "1", "sine", "997", "gain", "-6"},
     2,
     997.0,
     -6.0},
    {"Mono",
     {"-r", "44100", "-b", "16", "-c", "1", "@", "synth", "1", "sine", "997", "gain", "-6"},
     1,
     997.0,
     -6.0},
    {"Float32",
     {"-r", "44100", "-b", "32", "-e", "floating-point", "-c", "2", "@", "synth", "0.5", "sine",
      "1234.5", "gain", "-3"},
     2,
     1234.5,
     -3.0},
    {"Unsigned8Bit",
     {"-r", "22050", "-b", "8", "-c", "1", "@", "synth", "1", "sine", "500", "gain", "-3"},
     1,
     500.0,
     -3.0},
    {"Integer32Bit",
     {"-r", "96000", "-b", "32", "-c", "2", "@", "synth", "1", "sine", "12345.67", "gain", "-10"},
     2,
     12345.67,
     -10.0},
    {"Silence", {"-r", "44100", "-b", "16", "-c", "2", "@", "trim", "0", "1"}, 2, 0.0, 0.0},
    {"TruncatedDataChunk",
     {"-r", "44100", "-b", "16", "-c", "2", "@", "synth", "1", "sine", "997", "gain", "-6"},
     2,
     997.0,
     -6.0,
     true},
};

INSTANTIATE_TEST_SUITE_P(Files, CliAnalyseTest, ::testing::ValuesIn(WaveCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(CliAnalyse, TwoTonesReportTheLouderWithItsOwnLevel) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString loud = dir.filePath("loud.wav");
    const QString quiet = dir.filePath("quiet.wav");
    const QString both = dir.filePath("both.wav");
    Sox({"-D", "-n", "-r", "48000", "-b", "24", "-c", "2", loud, "synth", "1", "sine", "997",
         "gain", "-6"});
    Sox({"-D", "-n", "-r", "48000", "-b", "24", "-c", "2", quiet, "synth", "1", "sine", "3001",
         "gain", "-20"});
    // Without volumes of its own, sox scales down the inputs of a mix; -v 1 keeps both tones at
    // the level they were made with. Their amplitudes, about 0.501 and 0.1, add up to 0.601 at
    // most, so the sum does not clip.
    Sox({"-D", "-m", "-v", "1", loud, "-v", "1", quiet, both});

    const QJsonObject result = Analyse(both);
    const SoxStats sox = Stats(both, 2);
    for (int ch = 0; ch < 2; ++ch) {
        const QJsonObject figures = result["channels"].toArray()[ch].toObject();
        EXPECT_NEAR(figures["frequency_hz"].toDouble(), 997.0, 0.01);
        // The louder tone's own level, which must not take in the quieter one; the peak and RMS
        // below do contain both.
        EXPECT_NEAR(figures["frequency_level_dbfs"].toDouble(), -6.0, 0.01);
        EXPECT_NEAR(figures["peak_dbfs"].toDouble(), sox.peakDb[ch], 0.01);
        EXPECT_NEAR(figures["rms_dbfs"].toDouble(), sox.rmsDb[ch], 0.01);
    }
}

TEST(CliAnalyse, TextReportAndAveragedSpectrumOfA44100HzFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("tone.wav");
    const QString table = dir.filePath("tone-spectrum.csv");
    // 1001.3 Hz lies on bin 93 of the 4096-point analyser (93 x 10.7666).
    Sox({"-D", "-n", "-r", "44100", "-b", "16", "-c", "1", path, "synth", "1.05", "sine", "1001.29",
         "gain", "-6"});
    const CliRun run = RunTonalyx({"analyse", path, "--spectrum", table});
    ASSERT_EQ(run.status, 0) << run.err.constData();
    EXPECT_TRUE(run.out.contains("Format: 44100 Hz, 16-bit integer, mono, 46305 frames"))
        << run.out.constData();
    // Columns: peak, RMS, DC offset, frequency and its level (sox makes this
    // file's peak -5.92 dBFS).
    EXPECT_TRUE(
        run.out.contains("\nmono        -5.92     -9.01    0.000118       1001.29       -6.00\n"))
        << run.out.constData();

    QFile file(table);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Two heading lines and 1858 bins: at 44100 / 4096 Hz a bin, bin 1857 lies at 19993.6 Hz and
    // the next would be above 20 kHz. Splitting after the last line end adds one empty entry.
    ASSERT_EQ(lines.size(), 1861);  // 1860 lines, each ended by CR LF
    // The last two columns are headed with the base name of the analysed file, tone.wav, not that
    // of the table.
    EXPECT_EQ(lines[0], "Frequency,Generator-Left,Generator-Right,tone-Left,tone-Right\r");
    EXPECT_EQ(lines[1], "Hz,dB,dB,dB,dB\r");
    // Ten whole blocks (46305 frames); the mono channel feeds both columns,
    // the generator's columns stay at the floor.
    const QList<QByteArray> peak = lines[2 + 93].trimmed().split(',');
    // The row was trimmed before the split; otherwise the last field would keep its CR and could
    // not equal the one before it.
    ASSERT_EQ(peak.size(), 5);
    EXPECT_EQ(peak[0], "1001.3");
    EXPECT_EQ(peak[1], "-120.00");
    EXPECT_EQ(peak[3], peak[4]);
    EXPECT_NEAR(peak[3].toDouble(), -6.0, 0.05);
    for (int k = 0; k < 1858; ++k) {
        if (k == 93) continue;
        // The tone's bin must be the single highest: a spectrum shifted by one bin, or a tie with
        // a neighbour, fails.
        EXPECT_LT(lines[2 + k].split(',')[3].toDouble(), peak[3].toDouble()) << "bin " << k;
    }
}

// A 96000 Hz file: the spectrum in blocks of 9600 frames and bins of
// 23.4375 Hz, 854 of them below 20 kHz; a tone on bin 43 (1007.8125 Hz).
TEST(CliAnalyse, AveragedSpectrumOfA96000HzFileHasTheRatesBins) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("tone96.wav");
    const QString table = dir.filePath("tone96.csv");
    Sox({"-D", "-n", "-r", "96000", "-b", "16", "-c", "2", path, "synth", "1", "sine", "1007.8125",
         "gain", "-6"});
    const CliRun run = RunTonalyx({"analyse", path, "--spectrum", table, "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err.constData();
    QFile file(table);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Two heading lines, the bins 0 to 853, and the empty entry after the last line end. Bin 853
    // is at 19992.1875 Hz; bin 854 would be at 20015.6 Hz.
    ASSERT_EQ(lines.size(), 2 + 854 + 1);
    EXPECT_TRUE(lines[2 + 853].startsWith("19992.2,")) << lines[2 + 853].constData();
    const QList<QByteArray> peak = lines[2 + 43].trimmed().split(',');
    ASSERT_EQ(peak.size(), 5);
    EXPECT_EQ(peak[0], "1007.8");
    EXPECT_NEAR(peak[3].toDouble(), -6.0, 0.05);
    for (int k = 0; k < 854; ++k) {
        if (k == 43) continue;
        EXPECT_LT(lines[2 + k].split(',')[3].toDouble(), peak[3].toDouble()) << "bin " << k;
    }
}

TEST(CliAnalyse, ARecordingOfTheProgramReadsBackWithItsKnownLevels) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The engine is shared by the tests of this program, so it is cleared and given its start
    // values before the recording is set up.
    tonalyx::ClearEngine(TestEngine());
    tonalyx::SetStartValues(TestEngine());
    {
        // The generator's full-scale sines, 1000 Hz left and 440 Hz right,
        // recorded block by block as a running recording appends them.
        std::lock_guard lock(TestEngine().lock);
        TestEngine().generator.freqLeft = 1000.0f;
        TestEngine().generator.freqRight = 440.0f;
        TestEngine().recorder.file = dir.filePath("record001.wav");
        // The functions ending in Locked are called with the engine's lock held, and the file name
        // must be set before this one.
        ASSERT_EQ(OpenWaveFileLocked(TestEngine()), 0);
        for (int block = 0; block < 20; ++block) {
            // Each round fills genBuffer anew before it is appended. The sines have to run on from
            // block to block, since a jump in phase would disturb the frequency and level checked
            // below.
            GenerateBlockLocked(TestEngine(), 0);
            ASSERT_EQ(AppendWaveDataLocked(TestEngine(), TestEngine().samples.genBuffer,
                                           RecordBlockBytes),
                      WaveFault::None);
        }
        // Closed before the analysis, which runs in a process of its own and reads the file from
        // disk.
        CloseWaveFileLocked(TestEngine());
    }
    const QJsonObject result = Analyse(dir.filePath("record001.wav"));
    // 20 blocks of 4410 frames, two seconds of sound.
    EXPECT_EQ(result["frames"].toInt(), 88200);
    EXPECT_EQ(result["sample_rate"].toInt(), 44100);
    // The largest 16-bit sample is 32767 while 0 dBFS is 32768, so full scale reads as about
    // -0.00027 dB.
    const double fullScaleDb = 20.0 * std::log10(32767.0 / 32768.0);
    const double hz[] = {1000.0, 440.0};
    for (int ch = 0; ch < 2; ++ch) {
        const QJsonObject figures = result["channels"].toArray()[ch].toObject();
        EXPECT_NEAR(figures["frequency_hz"].toDouble(), hz[ch], 0.01);
        EXPECT_NEAR(figures["frequency_level_dbfs"].toDouble(), fullScaleDb, 0.01);
        EXPECT_NEAR(figures["peak_dbfs"].toDouble(), fullScaleDb, 0.01);
        // The RMS level of a sine lies 10 * log10(2), about 3.01 dB, below its peak.
        EXPECT_NEAR(figures["rms_dbfs"].toDouble(), fullScaleDb - 10.0 * std::log10(2.0), 0.01);
        EXPECT_NEAR(figures["dc_offset"].toDouble(), 0.0, 1e-5);
    }
}

}  // namespace

// A file far larger than its samples need in memory (512 MiB of data, sparse
// on disk: a tone for its first second, silence after) is read in pieces
// after its header: the program's peak memory stays a small part of the file.
TEST(CliAnalyse, AHugeFileIsReadInPiecesWithBoundedMemory) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("huge.wav");
    constexpr qint64 DataBytes = qint64{512} << 20;
    QByteArray header("RIFF");
    // Appends the value as it lies in memory. WAVE fields are little-endian, so the header comes
    // out right on a little-endian machine.
    auto u32 = [&header](quint32 v) { header.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&header](quint16 v) { header.append(reinterpret_cast<const char*>(&v), 2); };
    // The RIFF size leaves out its own 8 bytes: 44 bytes of header less 8 gives 36, plus the data.
    // The sum still fits in 32 bits.
    u32(static_cast<quint32>(36 + DataBytes));
    header += "WAVEfmt ";
    // The format chunk: 16 bytes long, PCM, 2 channels, then the frame rate, the bytes per second
    // (176400), the bytes per frame and the bits per sample.
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    header += "data";
    u32(static_cast<quint32>(DataBytes));
    QByteArray tone;
    for (int n = 0; n < 44100; ++n) {
        // An amplitude of 16384 is half of full scale, the -6.02 dBFS expected at the end.
        const auto s =
            static_cast<qint16>(std::lround(16384.0 * std::sin(2.0 * M_PI * 997.0 * n / 44100.0)));
        tone.append(reinterpret_cast<const char*>(&s), 2)
            .append(reinterpret_cast<const char*>(&s), 2);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(header + tone);
    // The size has to match what the header says, or the file would be reported as truncated.
    // Bytes added by growing a file read as zero.
    ASSERT_TRUE(file.resize(44 + DataBytes));  // the rest a hole: silence
    // Closing writes out whatever is still buffered before the other process opens the file.
    file.close();

    QProcessEnvironment environment;
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer holds freed blocks back (256 MiB by default) to catch
    // late uses; with a small hold-back the figure is the program's own
    // again, plus the sanitizer's shadow memory.
    const QString asanOptions = qEnvironmentVariable("ASAN_OPTIONS");
    // The caller's own options are kept, and the new one follows after the colon that separates
    // them.
    environment.insert("ASAN_OPTIONS", (asanOptions.isEmpty() ? QString() : asanOptions + ':') +
                                           QStringLiteral("quarantine_size_mb=8"));
#endif
    const CliRun run = RunTonalyx({"analyse", path, "--json"}, 120000, environment);
    ASSERT_EQ(run.status, 0) << run.err.constData();
    rusage usage{};
    // Gives the highest figure of any one child waited for so far, not a sum. Tools run by earlier
    // tests in this process count too, so the value is an upper bound for the analysis.
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    // On Linux ru_maxrss is in KiB, so this is MiB.
    const double peakMiB = usage.ru_maxrss / 1024.0;
    std::cout << "peak memory of analyse on a " << (DataBytes >> 20) << " MiB file: " << peakMiB
              << " MiB\n";
    // Well below the 512 MiB of data, so holding the whole file in memory would fail.
    EXPECT_LT(peakMiB, 200.0);
    const QJsonObject result = QJsonDocument::fromJson(run.out).object();
    // 536870912 bytes at 4 a frame are 134217728 frames: the silent part has to be counted too.
    EXPECT_EQ(result["frames"].toDouble(), DataBytes / 4);
    EXPECT_FALSE(result["truncated"].toBool());
    const QJsonObject left = result["channels"].toArray()[0].toObject();
    // The tone fills one second out of about 3043, and the silence after it must not hide it.
    EXPECT_NEAR(left["frequency_hz"].toDouble(), 997.0, 0.01);
    EXPECT_NEAR(left["peak_dbfs"].toDouble(), -6.02, 0.01);
}
