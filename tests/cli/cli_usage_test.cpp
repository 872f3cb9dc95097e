// The command line's usage: every bad argument ends with exit status 2 and
// one line naming the cause, before any output file exists; the help lists
// the commands; device names match by number, any case and unique
// beginnings.
#include "cli/device_choice.h"
#include "cli_run.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct UsageCase {
    const char* name;
    QStringList arguments;  // "@" stands for the fixture folder
    const char* message;    // expected within the one line on stderr
};

class CliUsageTest : public ::testing::TestWithParam<UsageCase> {
  protected:
    static void SetUpTestSuite() {
        dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir->isValid());
        QFile text(dir->filePath(QStringLiteral("notes.wav")));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("these are notes, not samples\n");
        text.close();
        int status = 0;
        const QString folder = dir->path() + QLatin1Char('/');
        RunTool(QStringLiteral("sox"),
                {"-D", "-n", "-r", "44100", "-b", "16", "-c", "3", folder + "three.wav", "synth",
                 "0.2", "sine", "440"},
                &status);
        ASSERT_EQ(status, 0);
        RunTool(QStringLiteral("sox"),
                {"-D", "-n", "-r", "48000", "-b", "16", "-c", "2", folder + "tone48k.wav", "synth",
                 "0.2", "sine", "440"},
                &status);
        ASSERT_EQ(status, 0);
        RunTool(QStringLiteral("sox"),
                {"-D", "-n", "-r", "44100", "-b", "16", "-c", "2", "-e", "a-law",
                 folder + "alaw.wav", "synth", "0.2", "sine", "440"},
                &status);
        ASSERT_EQ(status, 0);
    }
    static void TearDownTestSuite() { dir.reset(); }

    static std::unique_ptr<QTemporaryDir> dir;
};

std::unique_ptr<QTemporaryDir> CliUsageTest::dir;

TEST_P(CliUsageTest, ExitsWithStatusTwoAndOneLineNamingTheCause) {
    const UsageCase& c = GetParam();
    QStringList arguments;
    for (const QString& argument : c.arguments) {
        QString filled = argument;
        arguments << filled.replace(QLatin1Char('@'), dir->path() + QLatin1Char('/'));
    }
    // An output file named right after the command (a later --out wins).
    const QString out = dir->filePath(QStringLiteral("result.out"));
    arguments.insert(1, QStringLiteral("--out"));
    arguments.insert(2, out);
    const CliRun run = RunTonalyx(arguments);
    EXPECT_EQ(run.status, 2) << run.err.constData();
    const QString err = QString::fromLocal8Bit(run.err);
    EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String(c.message))) << err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_FALSE(QFile::exists(out)) << "the output file was written";
    EXPECT_FALSE(QFile::exists(dir->filePath(QStringLiteral("spectrum.csv"))));
}

const UsageCase UsageCases[] = {
    {"UnknownCommand", {"measure"}, "tonalyx: unknown command 'measure'"},
    {"UnknownOption", {"devices", "--colour"}, "tonalyx devices: Unknown option 'colour'"},
    {"ExtraArgument", {"devices", "now"}, "unexpected argument 'now'"},
    {"MissingValue", {"average", "--virtual-audio", "--input"}, "Missing value after '--input'"},
    {"SweepWithoutOutput", {"sweep", "--virtual-audio", "--input", "0"}, "--output is required"},
    {"SweepWithoutInput", {"sweep", "--virtual-audio", "--output", "0"}, "--input is required"},
    {"DeviceNumberBeyondList",
     {"sweep", "--virtual-audio", "--output", "0", "--input", "2"},
     "no recording device 2: the numbers go from 0 to 1"},
    {"DeviceNameUnknown",
     {"sweep", "--virtual-audio", "--output", "speakers", "--input", "0"},
     "no playback device is called 'speakers'"},
    {"DeviceNameAmbiguous",
     {"localize", "--virtual-audio", "--output", "0", "--input", "virtual loopback rec"},
     "recording device 'virtual loopback rec' is ambiguous"},
    {"AverageWithoutSeconds",
     {"average", "--virtual-audio", "--input", "0"},
     "--seconds is required"},
    {"AverageSecondsZero",
     {"average", "--virtual-audio", "--input", "0", "--seconds", "0"},
     "--seconds must be a number from 0.1 to 86400, not '0'"},
    {"AverageSecondsNotANumber",
     {"average", "--virtual-audio", "--input", "0", "--seconds", "ten"},
     "--seconds must be a number from 0.1 to 86400, not 'ten'"},
    {"AverageSecondsWithComma",
     {"average", "--virtual-audio", "--input", "0", "--seconds", "1,5"},
     "--seconds must be a number"},
    {"LocalizeSpeedTooLow",
     {"localize", "--virtual-audio", "--output", "0", "--input", "0", "--speed", "5"},
     "--speed must be a number from 100 to 2000, not '5'"},
    {"LocalizeSecondsTooLong",
     {"localize", "--virtual-audio", "--output", "0", "--input", "0", "--seconds", "4000"},
     "--seconds must be a number from 0.5 to 3600"},
    {"AnalyseWithoutFile", {"analyse"}, "no file given"},
    {"AnalyseTwoFiles", {"analyse", "@tone48k.wav", "@tone48k.wav"}, "unexpected argument"},
    {"AnalyseMissingFile", {"analyse", "@missing.wav"}, "cannot read"},
    {"AnalyseNotWave", {"analyse", "@notes.wav"}, "is not a WAVE file"},
    {"AnalyseThreeChannels", {"analyse", "@three.wav"}, "3 channels"},
    {"AnalyseALaw", {"analyse", "@alaw.wav"}, "is not PCM or float"},
    {"AnalyseFolder", {"analyse", "@"}, "cannot read"},
    {"SpectrumOf48kFile",
     {"analyse", "@tone48k.wav", "--spectrum", "@spectrum.csv"},
     "--spectrum needs a 44100 Hz file"},
    {"OutInMissingFolder",
     {"devices", "--virtual-audio", "--out", "@no/such/folder/devices.txt"},
     "cannot create"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliUsageTest, ::testing::ValuesIn(UsageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CliHelp, ListsEveryCommandAndNeedsNoDisplay) {
    const CliRun run = RunTonalyx({QStringLiteral("--help")});
    ASSERT_EQ(run.status, 0) << run.err.constData();
    for (const char* command : {"devices", "sweep", "average", "localize", "analyse"})
        EXPECT_TRUE(run.out.contains(QByteArray("\n  ") + command + ' ')) << command;
    const CliRun sweepHelp = RunTonalyx({QStringLiteral("sweep"), QStringLiteral("--help")});
    EXPECT_EQ(sweepHelp.status, 0);
    EXPECT_TRUE(sweepHelp.out.startsWith("Usage: tonalyx sweep --output DEV --input DEV"));
    EXPECT_TRUE(sweepHelp.out.contains("--virtual-audio"));
    const CliRun version = RunTonalyx({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.startsWith("tonalyx "));
}

TEST(CliHelp, AWrongWindowOptionIsAnsweredWithoutADisplay) {
    const CliRun run = RunTonalyx({QStringLiteral("--virtual-audio"), QStringLiteral("--colour")});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains("unknown option --colour")) << run.err.constData();
}

// ---- device names -----------------------------------------------------------

struct MatchCase {
    const char* text;
    int device;          // -1: no match
    const char* reason;  // part of the reason when there is no match
};

TEST(MatchDevice, ByNumberExactNameOrUniqueBeginningIgnoringCase) {
    const QStringList names{"Line In", "Line In (USB)", "Microphone", "mic2"};
    const MatchCase cases[] = {
        {"2", 2, ""},
        {"4", -1, "no recording device 4: the numbers go from 0 to 3"},
        {"-1", -1, "no recording device -1"},
        {"line in", 0, ""},  // exact wins over the longer name
        {"LINE IN (usb)", 1, ""},
        {"line", -1, "ambiguous: 'Line In', 'Line In (USB)'"},
        {"micro", 2, ""},
        {"mic", -1, "ambiguous: 'Microphone', 'mic2'"},
        {"MIC2", 3, ""},
        {"speaker", -1, "no recording device is called 'speaker'"},
        {"  ", -1, "no recording device given"},
    };
    for (const MatchCase& c : cases) {
        QString error;
        EXPECT_EQ(MatchDevice(names, QString::fromUtf8(c.text), DeviceKind::Recording, &error),
                  c.device)
            << c.text;
        if (c.device < 0) {
            EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        }
    }
    QString error;
    EXPECT_EQ(MatchDevice({}, QStringLiteral("0"), DeviceKind::Playback, &error), -1);
    EXPECT_EQ(error, "no playback device 0: there are no playback devices");
}

}  // namespace
