// The exported tables (content, locale, failures) and the four save handlers
// (proposed names, extension rule, overwrite question, pictures).
#include "measurement_harness.h"
#include "support/test_engine.h"

#include "core/number_format.h"
#include "core/engine.h"
#include "files/mp3_command.h"
#include "files/result_export.h"
#include "measurements/sine_sweep.h"
#include "ui/sine_sweep_window.h"
#include "ui/spectrum_average_window.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>

#include <sys/resource.h>

#include <clocale>
#include <cmath>
#include <csignal>

using namespace tonalyx;
using namespace tonalyx::files;

namespace {

// ---- dB conversion ----------------------------------------------------------

struct DbCase {
    double amplitude;
    const char* sweepText;    // 1 decimal
    const char* averageText;  // 2 decimals
};

// Runs one body for each DbCase, so a wrong row is reported on its own without hiding the others.
class ExportDbTest : public ::testing::TestWithParam<DbCase> {};

// One ExportDb result is printed with one decimal, as the sweep texts expect, and with two, as the
// average texts expect. The separator is set to a point first because FixedText gets it from the
// engine's folders, and the expected texts are written with points.
TEST_P(ExportDbTest, ConvertsAmplitudeWithFloor) {
    SetDecimalSeparator(TestEngine(), QLatin1Char('.'));
    const DbCase& c = GetParam();
    EXPECT_EQ(FixedText(ExportDb(c.amplitude), 1, TestEngine().folders.decimalSeparator),
              QString::fromLatin1(c.sweepText));
    EXPECT_EQ(FixedText(ExportDb(c.amplitude), 2, TestEngine().folders.decimalSeparator),
              QString::fromLatin1(c.averageText));
}

// Full scale is 32767, so 3276.7 is a tenth of it and gives -20 dB, and 327.67 a hundredth and
// gives -40 dB. 0.032767 is a millionth, exactly where the floor of -120 dB lies. Zero and
// negative amplitudes, which have no logarithm, land on the same floor. 1.0 gives -90.3087, which
// shows the rounding at both widths.
INSTANTIATE_TEST_SUITE_P(
    Amplitudes, ExportDbTest,
    ::testing::Values(DbCase{0.0, "-120.0", "-120.00"}, DbCase{-5.0, "-120.0", "-120.00"},
                      DbCase{0.032767, "-120.0", "-120.00"}, DbCase{3276.7, "-20.0", "-20.00"},
                      DbCase{327.67, "-40.0", "-40.00"}, DbCase{32767.0, "0.0", "0.00"},
                      DbCase{1.0, "-90.3", "-90.31"}));

// ExportDb may differ from the exact formula by up to 0.0003 dB. That is far below the 0.01 dB
// step of the finest column, but it can still move a value that lies right at a rounding edge.
TEST(ExportDb, MatchesTwentyLogTenWithinTheConstantsPrecision) {
    for (double v : {0.5, 3.0, 100.0, 12345.0, 32767.0})
        EXPECT_NEAR(ExportDb(v), 20.0 * std::log10(v / 32767.0), 0.0003) << v;
    // The floor is not a round -120: it comes out near -120.0003, which still prints as -120.00
    // and -120.0.
    EXPECT_NEAR(ExportDb(0.0), -120.0003, 0.0001);
}

// ---- extension rule ---------------------------------------------------------

struct ExtCase {
    // The path as picked in the dialog, with or without an extension.
    const char* chosen;
    // The new extension, including its dot.
    const char* extension;
    const char* written;
};

class ChangeFileExtTest : public ::testing::TestWithParam<ExtCase> {};

TEST_P(ChangeFileExtTest, ReplacesAfterLastDotOfTheNameOrAppends) {
    const ExtCase& c = GetParam();
    EXPECT_EQ(ChangeFileExt(QString::fromLatin1(c.chosen), QString::fromLatin1(c.extension)),
              QString::fromLatin1(c.written));
}

// Just the part after the last dot is replaced, so a.b.c becomes a.b.csv. A dot in a folder name
// does not count: My.Folder/plot has no extension and gets one appended. An extension that differs
// in case alone is rewritten as well, and the hyphens of a time stamp are not taken for a dot.
INSTANTIATE_TEST_SUITE_P(
    Names, ChangeFileExtTest,
    ::testing::Values(ExtCase{"result.txt", ".csv", "result.csv"},
                      ExtCase{"result", ".csv", "result.csv"}, ExtCase{"a.b.c", ".csv", "a.b.csv"},
                      ExtCase{"/home/u/My.Folder/plot", ".bmp", "/home/u/My.Folder/plot.bmp"},
                      ExtCase{"/home/u/My.Folder/plot.BMP", ".bmp", "/home/u/My.Folder/plot.bmp"},
                      ExtCase{"/tmp/SineSweep-2026-12-15-T-09-07-02", ".csv",
                              "/tmp/SineSweep-2026-12-15-T-09-07-02.csv"}));

// ---- tables -----------------------------------------------------------------

// A full sweep stored by the sweep's steps with a fixed level at every point.
void StoreFullSweep(float level) {
    // Drives the real sweep object without any audio: Start, then Step until Finished. The points
    // therefore carry the sweep's own frequencies, and the table tests do not have to repeat its
    // frequency list.
    tonalyx::measurements::SineSweep sweep(TestEngine());
    sweep.Start(0);
    while (!sweep.Finished()) {
        // Index 2 is the recording device, whose name heads the response columns. The levels must
        // be in place before Step, which stores them for the current point. The right channel gets
        // a tenth, 20 dB less, so swapped channels show up in the table.
        TestEngine().levels.left[2] = level;
        TestEngine().levels.right[2] = level / 10.0f;
        sweep.Step({});
    }
}

class ResultTableTest : public MeasurementTest {};

// The 281 lines are two heading lines and sweep points 1 to 279. Point 0 is not exported, so point
// i stands on line i + 1.
TEST_F(ResultTableTest, FullSweepTableHas281LinesFrom20To20000Hz) {
    struct Locale {
        QChar decimal;
        const char* firstData;
        const char* lastData;
    };
    // Both channels, each in sample units and in dB with two decimals (the
    // right channel was given a tenth of the left's level: -40 dB).
    for (const Locale& locale :
         {Locale{'.', "20,3277,-20.00,328,-40.00", "20000,3277,-20.00,328,-40.00"},
          Locale{',', "20;3277;-20,00;328;-40,00", "20000;3277;-20,00;328;-40,00"}}) {
        // This sets the list separator too: a decimal point goes with commas between fields, a
        // decimal comma with semicolons. Without that pairing "-20,00" would split into two
        // fields.
        SetDecimalSeparator(TestEngine(), locale.decimal);
        TestEngine().devices.sourceName[2] = QStringLiteral("Line In");
        // The right channel gets 327.67, which is written as 328 units but as -40.00 dB. The dB
        // column is thus taken from the stored level: the rounded 328 would give -39.99.
        StoreFullSweep(3276.7f);
        TestEngine().folders.exportFileName = TempPath(QStringLiteral("sweep.csv"));
        ASSERT_TRUE(WriteSweepCsv(TestEngine()));
        const QStringList lines = ReadLines(TestEngine().folders.exportFileName);
        ASSERT_EQ(lines.size(), 281);
        const QString s = TestEngine().folders.listSeparator;
        EXPECT_EQ(lines[0], "Frequency" + s + "Response-Line In-Left" + s +
                                "Response-Line In-Left" + s + "Response-Line In-Right" + s +
                                "Response-Line In-Right");
        EXPECT_EQ(lines[1], "Hz" + s + "Units" + s + "dB" + s + "Units" + s + "dB");
        EXPECT_EQ(lines[2], QString::fromLatin1(locale.firstData));
        EXPECT_EQ(lines[280], QString::fromLatin1(locale.lastData));
        EXPECT_EQ(lines[100], "1000" + s + "3277" + s + "-20" + locale.decimal + "00" + s + "328" +
                                  s + "-40" + locale.decimal + "00");
    }
}

TEST_F(ResultTableTest, EveryLineEndsWithCarriageReturnLineFeedAndNoTrailingSeparator) {
    StoreFullSweep(100.0f);
    TestEngine().folders.exportFileName = TempPath(QStringLiteral("sweep.csv"));
    ASSERT_TRUE(WriteSweepCsv(TestEngine()));
    QFile file(TestEngine().folders.exportFileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The two counts must agree: a bare line feed would raise the second one above the first. The
    // last line is terminated as well, hence 281 and not 280.
    EXPECT_EQ(bytes.count("\r\n"), 281);
    EXPECT_EQ(bytes.count('\n'), 281);
    // The right channel is at 10.0, and 20 log10(10 / 32767) is -70.31 dB. This is the last field,
    // so the line ends directly after it.
    EXPECT_TRUE(bytes.endsWith(",-70.31\r\n")) << bytes.right(40).constData();
    EXPECT_EQ(bytes.count(",\r\n"), 0);
}

TEST_F(ResultTableTest, SweepWithFewerThanTwoPointsWritesTheHeadingsOnly) {
    // The table starts at point 1, so a count of 1 gives no data lines, just as 0 does. The 10 Hz
    // in point 0 must not appear, and an empty sweep still counts as a successful write.
    for (int32_t count : {0, 1}) {
        TestEngine().measurements.sweepCount = count;
        TestEngine().measurements.sweepFreqLeft[0] = 10.0f;
        TestEngine().folders.exportFileName = TempPath(QStringLiteral("short.csv"));
        ASSERT_TRUE(WriteSweepCsv(TestEngine()));
        EXPECT_EQ(ReadLines(TestEngine().folders.exportFileName).size(), 2) << count;
    }
}

TEST_F(ResultTableTest, ReplacesAnExistingFileAndWritesNothingWithoutAName) {
    TestEngine().folders.exportFileName = TempPath(QStringLiteral("old.csv"));
    {
        QFile old(TestEngine().folders.exportFileName);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old content is much longer than the two heading lines. If the writer overwrote the
        // file without truncating it, the remaining x characters would show up as an extra line.
        old.write(QByteArray(100000, 'x'));
    }
    TestEngine().measurements.sweepCount = 0;
    ASSERT_TRUE(WriteSweepCsv(TestEngine()));
    EXPECT_EQ(ReadLines(TestEngine().folders.exportFileName).size(), 2);

    // An empty name makes both writers return false without a message, unlike a file that cannot
    // be created, which is reported to the user.
    TestEngine().folders.exportFileName.clear();
    EXPECT_FALSE(WriteSweepCsv(TestEngine()));
    EXPECT_FALSE(WriteAverageCsv(TestEngine()));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(ResultTableTest, AverageTableUnderADecimalCommaLocale) {
    SetDecimalSeparator(TestEngine(), QLatin1Char(','));
    TestEngine().devices.sourceName[2] = QStringLiteral("Line In");
    TestEngine().folders.exportFileName = TempPath(QStringLiteral("average.csv"));
    ASSERT_TRUE(WriteAverageCsv(TestEngine()));
    const QStringList lines = ReadLines(TestEngine().folders.exportFileName);
    // Two heading lines and bins 0 to 1857. The last frequency is 1857 x 10.7666 = 19993.58,
    // written as 19993,6. No spectrum was averaged here, so the levels stand at the floor.
    ASSERT_EQ(lines.size(), 1860);
    EXPECT_EQ(lines[0], "Frequency;Generator-Left;Generator-Right;Line In-Left;Line In-Right");
    EXPECT_EQ(lines[1], "Hz;dB;dB;dB;dB");
    EXPECT_EQ(lines[2], "0,0;-120,00;-120,00;-120,00;-120,00");
    EXPECT_TRUE(lines[1859].startsWith("19993,6;")) << lines[1859].toStdString();
}

// The tables under the real locales a user may run the program in: Qt sets
// the C library's locale from the environment at start, so the writers run
// with it set, and take the decimal separator from the same locale.
class LocaleTableTest : public MeasurementTest, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        MeasurementTest::SetUp();
        // setlocale returns null for a locale the system does not have. The assertion then stops
        // the test, which would otherwise run under the previous locale and pass without testing
        // anything.
        ASSERT_NE(std::setlocale(LC_ALL, GetParam()), nullptr)
            << GetParam() << " is not installed (scripts/setup-packages generates it)";
        SetDecimalSeparator(TestEngine(),
                            QLocale(QString::fromLatin1(GetParam())).decimalPoint().at(0));
    }
    void TearDown() override {
        // The C locale belongs to the whole process, so it has to be put back or the tests that
        // run later would inherit it.
        std::setlocale(LC_ALL, "C");
        SetDecimalSeparator(TestEngine(), QLatin1Char('.'));
        MeasurementTest::TearDown();
    }

    // Checks that `field` is `value` written with exactly `decimals` decimals
    // and this locale's separator, and returns the number read back.
    double ReadBack(const QString& field, double value, int decimals, const QString& where) {
        const QChar decimal = TestEngine().folders.decimalSeparator;
        const qsizetype point = field.indexOf(decimal);
        EXPECT_EQ(decimals == 0 ? -1 : field.size() - 1 - point, decimals == 0 ? -1 : decimals)
            << where.toStdString() << ": " << field.toStdString();
        QString plain = field;
        plain.replace(decimal, QLatin1Char('.'));
        bool ok = false;
        const double read = plain.toDouble(&ok);
        EXPECT_TRUE(ok) << where.toStdString() << ": " << field.toStdString();
        // Correct rounding is off by at most half a unit of the last decimal: 0.005 for two
        // decimals, 0.5 for none. The extra 1e-9 covers the binary error of values that lie right
        // on a half.
        EXPECT_LE(std::abs(read - value), 0.5 * std::pow(10.0, -decimals) + 1e-9)
            << where.toStdString() << ": " << field.toStdString() << " for " << value;
        return read;
    }
};

TEST_P(LocaleTableTest, SweepAndAverageTablesReadBackEveryField) {
    // Everything below splits lines at the list separator, which works as long as it differs from
    // the decimal separator.
    ASSERT_EQ(TestEngine().folders.listSeparator,
              TestEngine().folders.decimalSeparator == QLatin1Char(',') ? QLatin1Char(';')
                                                                        : QLatin1Char(','));
    // Levels from the floor to full scale, some negative dB with many digits.
    tonalyx::measurements::SineSweep sweep(TestEngine());
    sweep.Start(0);
    for (int i = 0; !sweep.Finished(); ++i) {
        // The left level falls from full scale to about 0.67 (0.93 to the power 149, times 32767,
        // plus 0.01) before it starts again. The right falls faster and restarts after 97 points,
        // so mixed-up channels do not read back as each other.
        TestEngine().levels.left[2] = static_cast<float>(0.01 + 32767.0 * std::pow(0.93, i % 150));
        TestEngine().levels.right[2] = static_cast<float>(0.01 + 32767.0 * std::pow(0.91, i % 97));
        sweep.Step({});
    }
    TestEngine().folders.exportFileName = TempPath(QStringLiteral("sweep.csv"));
    ASSERT_TRUE(WriteSweepCsv(TestEngine()));
    QStringList lines = ReadLines(TestEngine().folders.exportFileName);
    ASSERT_EQ(lines.size(), 281);
    // Starts at 1 because point 0 is not in the table. Point 279 is on the last line, 280.
    for (int i = 1; i < 280; ++i) {
        const QStringList fields = lines[i + 1].split(TestEngine().folders.listSeparator);
        ASSERT_EQ(fields.size(), 5) << lines[i + 1].toStdString();
        const QString where = QStringLiteral("sweep point %1").arg(i);
        ReadBack(fields[0], TestEngine().measurements.sweepFreqLeft[i], 0, where);
        ReadBack(fields[1], TestEngine().measurements.sweepLevelLeft[i], 0, where);
        ReadBack(fields[2], ExportDb(TestEngine().measurements.sweepLevelLeft[i]), 2, where);
        ReadBack(fields[3], TestEngine().measurements.sweepLevelRight[i], 0, where);
        ReadBack(fields[4], ExportDb(TestEngine().measurements.sweepLevelRight[i]), 2, where);
    }

    // Bin 0 is at full scale in all four spectra, and the levels fall with the bin number, fastest
    // in the right channel of source 2. There bin 1857 holds 32767 / 7429, about -77.4 dB.
    for (int k = 0; k <= TestEngine().format.maxBin; ++k)
        for (int s = 1; s <= 2; ++s)
            for (int c = 1; c <= 2; ++c)
                TestEngine().spectra.average[s][c][k] =
                    static_cast<float>(32767.0 / (1 + k * s * c));
    TestEngine().folders.exportFileName = TempPath(QStringLiteral("average.csv"));
    ASSERT_TRUE(WriteAverageCsv(TestEngine()));
    lines = ReadLines(TestEngine().folders.exportFileName);
    ASSERT_EQ(lines.size(), 1860);
    for (int k = 0; k < 1858; ++k) {
        const QStringList fields = lines[k + 2].split(TestEngine().folders.listSeparator);
        ASSERT_EQ(fields.size(), 5) << lines[k + 2].toStdString();
        const QString where = QStringLiteral("bin %1").arg(k);
        ReadBack(fields[0], k * 10.7666, 1, where);
        // The column number gives source and channel: column 2 has 2 / 2 = 1 and 2 % 2 = 0, so it
        // is source 2, left.
        for (int column = 0; column < 4; ++column)
            ReadBack(fields[1 + column],
                     ExportDb(TestEngine().spectra.average[1 + column / 2][1 + column % 2][k]), 2,
                     where);
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleTableTest,
                         ::testing::Values("en_US.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"));

// The frequency column against exact decimal arithmetic: k x 10.7666 is
// k x 107666 ten-thousandths, rounded to tenths with halves away from zero.
// (Bin 1750 is 18841.55 exactly; its double product lies just below.)
TEST_F(ResultTableTest, AverageFrequencyColumnIsExactlyRounded) {
    for (const QChar decimal : {QLatin1Char('.'), QLatin1Char(',')}) {
        SetDecimalSeparator(TestEngine(), decimal);
        TestEngine().folders.exportFileName = TempPath(QStringLiteral("average.csv"));
        ASSERT_TRUE(WriteAverageCsv(TestEngine()));
        const QStringList lines = ReadLines(TestEngine().folders.exportFileName);
        ASSERT_EQ(lines.size(), 1860);
        for (int k = 0; k < 1858; ++k) {
            const long long tenThousandths = 107666LL * k;
            // Bin 1750 gives 188415500 ten-thousandths: 188415 tenths with a remainder of 500, so
            // it goes up to 188416 and reads 18841.6. No frequency is negative, so adding one is
            // rounding away from zero. Integers keep this free of the binary error that the test
            // is looking for.
            const long long tenths = tenThousandths / 1000 + (tenThousandths % 1000 >= 500 ? 1 : 0);
            const QString expected =
                QString::number(tenths / 10) + decimal + QString::number(tenths % 10);
            ASSERT_EQ(lines[k + 2].split(TestEngine().folders.listSeparator).first().toStdString(),
                      expected.toStdString())
                << "bin " << k;
        }
        EXPECT_TRUE(lines[1750 + 2].startsWith("18841" + QString(decimal) + "6"));
    }
    SetDecimalSeparator(TestEngine(), QLatin1Char('.'));
}

TEST_F(ResultTableTest, AverageColumnsAreSourceOneLeftRightThenSourceTwoLeftRight) {
    TestEngine().spectra.average[1][1][5] = 3276.7f;
    TestEngine().spectra.average[1][2][5] = 327.67f;
    TestEngine().spectra.average[2][1][5] = 32767.0f;
    TestEngine().spectra.average[2][2][5] = 1e-3f;
    // If this bin were exported, the table would have one more line, with about -30.3 dB in its
    // first level column.
    TestEngine().spectra.average[1][1][1858] = 1000.0f;  // MaxBin is computed but not exported
    TestEngine().measurements.averageShowGenerator = TestEngine().measurements.averageShowDevice =
        false;  // the boxes do not matter
    TestEngine().folders.exportFileName = TempPath(QStringLiteral("average.csv"));
    ASSERT_TRUE(WriteAverageCsv(TestEngine()));
    const QStringList lines = ReadLines(TestEngine().folders.exportFileName);
    ASSERT_EQ(lines.size(), 1860);
    EXPECT_EQ(lines[0], "Frequency,Generator-Left,Generator-Right,-Left,-Right");
    EXPECT_EQ(lines[7], "53.8,-20.00,-40.00,0.00,-120.00");
    EXPECT_TRUE(lines[1859].startsWith("19993.6,-120.00,")) << lines[1859].toStdString();
}

TEST_F(ResultTableTest, TableThatCannotBeCreatedNamesTheError) {
    TestEngine().folders.exportFileName = TempPath(QStringLiteral("missing-folder/sweep.csv"));
    EXPECT_FALSE(WriteSweepCsv(TestEngine()));
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].contains("missing-folder/sweep.csv"));
    EXPECT_TRUE(dialogs.messages[0].contains("No such file or directory"))
        << dialogs.messages[0].toStdString();
}

// A write that fails in the middle (the file size limit stands in for a full
// disk): the user is told the error and the lines before it stay.
TEST_F(ResultTableTest, WriteFailureKeepsTheLinesWrittenSoFar) {
    TestEngine().spectra.average[1][1][0] = 32767.0f;
    const QString complete = TempPath(QStringLiteral("complete.csv"));
    TestEngine().folders.exportFileName = complete;
    ASSERT_TRUE(WriteAverageCsv(TestEngine()));

    constexpr rlim_t LimitBytes = 4000;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The soft limit may not exceed the hard one, so a hard limit of 4000 bytes or less would make
    // the setup below meaningless.
    ASSERT_GT(saved.rlim_max, LimitBytes);
    // By default SIGXFSZ ends the process when a write goes past the limit. With the signal
    // ignored, the write fails with an error instead, which is what the writer has to handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Just the soft limit is lowered. An unprivileged process can raise that again up to the hard
    // limit, but it could not undo a lowered hard limit.
    limited.rlim_cur = LimitBytes;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    TestEngine().folders.exportFileName = TempPath(QStringLiteral("partial.csv"));
    const bool written = WriteAverageCsv(TestEngine());
    // The limit applies to every file the process writes, so it is lifted before the first
    // expectation, which might itself have to write output.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].contains("partial.csv"));
    EXPECT_TRUE(dialogs.messages[0].contains("File too large"))
        << dialogs.messages[0].toStdString();
    QFile partial(TestEngine().folders.exportFileName), whole(complete);
    ASSERT_TRUE(partial.open(QIODevice::ReadOnly));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray kept = partial.readAll();
    // The file is filled up to the limit exactly, so its last line may be cut in the middle. What
    // counts is that the kept bytes are a prefix of the complete table.
    EXPECT_EQ(kept.size(), static_cast<qsizetype>(LimitBytes));
    EXPECT_TRUE(whole.readAll().startsWith(kept));
    // A row takes about 40 bytes, so roughly 100 lines fit into 4000 bytes. Asking for more than
    // 50 leaves room for changes in the row length.
    EXPECT_GT(kept.count("\r\n"), 50);
}

// ---- save handlers ----------------------------------------------------------

const QRegularExpression StampPattern(
    QStringLiteral("^\\d{4}-\\d\\d-\\d\\d-T-\\d\\d-\\d\\d-\\d\\d$"));

class SaveHandlerTest : public MeasurementTest {};

TEST_F(SaveHandlerTest, SweepTableProposesATimeStampedNameAndWritesCsv) {
    testWindows->Sweep().FormShow();
    // The stamp is checked after FormShow and before saving, because the proposed name is built
    // from it.
    ASSERT_TRUE(StampPattern.match(TestEngine().folders.testTimeStamp).hasMatch())
        << TestEngine().folders.testTimeStamp.toStdString();
    StoreFullSweep(1000.0f);
    dialogs.savePaths.push_back(TempPath(QStringLiteral("result.txt")));
    testWindows->Sweep().SaveTable();
    ASSERT_EQ(dialogs.proposedNames.size(), 1);
    EXPECT_EQ(dialogs.proposedNames[0], "SineSweep-" + TestEngine().folders.testTimeStamp);
    // The engine keeps the name after the extension rule, not the one picked in the dialog, and no
    // file may appear under the picked name.
    EXPECT_EQ(TestEngine().folders.exportFileName, TempPath(QStringLiteral("result.csv")));
    EXPECT_EQ(ReadLines(TestEngine().folders.exportFileName).size(), 281);
    EXPECT_FALSE(QFileInfo::exists(TempPath(QStringLiteral("result.txt"))));
}

TEST_F(SaveHandlerTest, AverageTableProposesATimeStampedNameAndWritesCsv) {
    testWindows->Average().FormShow();
    dialogs.savePaths.push_back(TempPath(QStringLiteral("a.b.c")));
    testWindows->Average().SaveTable();
    ASSERT_EQ(dialogs.proposedNames.size(), 1);
    EXPECT_EQ(dialogs.proposedNames[0], "AveragedSpectrum-" + TestEngine().folders.testTimeStamp);
    EXPECT_TRUE(StampPattern.match(TestEngine().folders.testTimeStamp).hasMatch());
    EXPECT_EQ(ReadLines(TempPath(QStringLiteral("a.b.csv"))).size(), 1860);
}

TEST_F(SaveHandlerTest, CancelWritesNothing) {
    // A marker value: if a handler stored a name before looking at the dialog's answer, the marker
    // would be gone.
    TestEngine().folders.exportFileName = QStringLiteral("unchanged");
    dialogs.savePaths.push_back(std::nullopt);
    testWindows->Sweep().SaveTable();
    dialogs.savePaths.push_back(std::nullopt);
    testWindows->Sweep().SavePicture();
    EXPECT_EQ(TestEngine().folders.exportFileName, "unchanged");
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_TRUE(dialogs.questions.isEmpty());
}

TEST_F(SaveHandlerTest, ExistingFileIsReplacedOnlyAfterYes) {
    const QString path = TempPath(QStringLiteral("result.csv"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("keep me\r\n");
    }
    // The question is about the name that will really be written.
    dialogs.savePaths.push_back(TempPath(QStringLiteral("result.txt")));
    // The first round refuses. The picked result.txt does not exist, but result.csv does, so the
    // question appears only if the extension is changed before the check for an existing file.
    dialogs.answers.push_back(false);
    testWindows->Average().SaveTable();
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(dialogs.questions[0].contains("result.csv already exists."));
    EXPECT_EQ(ReadLines(path), QStringList{"keep me"});

    dialogs.savePaths.push_back(path);
    dialogs.answers.push_back(true);
    testWindows->Average().SaveTable();
    EXPECT_EQ(ReadLines(path).size(), 1860);
}

// The picture's format and size as a real image reader sees them.
QString Identify(const QString& path) {
    // Runs ImageMagick's identify as a separate process, so the picture is not judged by the
    // library that wrote it. The result is the format, width and height, as in "PNG 673x428". If
    // the program cannot start, takes over 20 seconds or fails, the result is empty and the
    // caller's comparison fails.
    QProcess identify;
    identify.start(QStringLiteral("identify"),
                   {QStringLiteral("-format"), QStringLiteral("%m %wx%h"), path});
    if (!identify.waitForFinished(20000) || identify.exitCode() != 0) return QString();
    return QString::fromLatin1(identify.readAllStandardOutput()).trimmed();
}

TEST_F(SaveHandlerTest, PicturesAreWindowsBitmapsOf673x428ByDefaultAndPngOnRequest) {
    StoreFullSweep(1000.0f);
    testWindows->Sweep().DrawSineSweepLn();
    dialogs.savePaths.push_back(TempPath(QStringLiteral("plot")));
    testWindows->Sweep().SavePicture();
    ASSERT_EQ(dialogs.proposedNames.size(), 1);
    EXPECT_TRUE(dialogs.proposedNames[0].startsWith("SineSweep-"));
    EXPECT_EQ(Identify(TempPath(QStringLiteral("plot.bmp"))), "BMP3 673x428");

    testWindows->Average().DrawSpecAverLn();
    dialogs.savePaths.push_back(TempPath(QStringLiteral("average.bmp")));
    // The chosen filter outranks the typed extension: average.bmp with the PNG filter is written
    // as average.png. The first picture was saved without scripting a filter and became a bitmap.
    dialogs.saveFilters.push_back(QStringLiteral("PNG pictures (*.png)"));
    testWindows->Average().SavePicture();
    EXPECT_TRUE(dialogs.proposedNames[1].startsWith("AveragedSpectrum-"));
    EXPECT_EQ(Identify(TempPath(QStringLiteral("average.png"))), "PNG 673x428");

    // The saved bitmap is the plot as drawn, pixel for pixel.
    QImage saved(TempPath(QStringLiteral("plot.bmp")));
    // Both images are converted to the same pixel format first, so the comparison is about the
    // visible colors and not about how each image stores them.
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
              testWindows->Sweep().SweepBitmap.convertToFormat(QImage::Format_RGB32));
}

TEST_F(SaveHandlerTest, PictureThatCannotBeCreatedIsReportedWithTheReason) {
    dialogs.savePaths.push_back(TempPath(QStringLiteral("no-such-folder/plot")));
    testWindows->Average().SavePicture();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith("Cannot create file"));
    // The name was picked without an extension, so finding plot.bmp in the message shows that it
    // names the file that was really tried.
    EXPECT_TRUE(dialogs.messages[0].contains("plot.bmp"));
    EXPECT_TRUE(dialogs.messages[0].contains("No such file or directory"));
}

}  // namespace
