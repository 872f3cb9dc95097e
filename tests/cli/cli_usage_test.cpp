// The command line's usage: every bad argument ends with exit status 2, and
// every file that cannot be read or written with status 1, each with one
// line naming the cause, before any output file exists; a mistyped command
// or option gets a hint at the one meant; the help lists the commands and
// the window's options; device names match by number, any case and unique
// beginnings.
#include "cli/device_choice.h"
#include "cli_run.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace tonalyx::cli;

namespace {

struct UsageCase {
    const char* name;
    QStringList arguments;  // "@" stands for the fixture folder
    int status;             // 2 bad usage, 1 a file that cannot be read or written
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
                {"-D", "-n", "-r", "32000", "-b", "16", "-c", "2", folder + "tone32k.wav", "synth",
                 "0.2", "sine", "440"},
                &status);
        ASSERT_EQ(status, 0);
        RunTool(QStringLiteral("sox"),
                {"-D", "-n", "-r", "44100", "-b", "16", "-c", "2", "-e", "a-law",
                 folder + "alaw.wav", "synth", "0.2", "sine", "440"},
                &status);
        ASSERT_EQ(status, 0);
        RunTool(QStringLiteral("sox"),
                {"-D", "-n", "-r", "44100", "-b", "16", "-c", "2", folder + "tone44k.wav", "synth",
                 "0.2", "sine", "440"},
                &status);
        ASSERT_EQ(status, 0);
        // A float file with +inf (frame 1, right), NaN and -inf among its samples.
        QFile nan(folder + "nan.wav");
        ASSERT_TRUE(nan.open(QIODevice::WriteOnly));
        const float inf = std::numeric_limits<float>::infinity();
        const float samples[] = {0.5f, 0.f, 0.f, inf, std::nanf(""), 0.f, 0.f, -inf};
        QByteArray header("RIFF");
        auto u32 = [&header](uint32_t v) { header.append(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&header](uint16_t v) { header.append(reinterpret_cast<const char*>(&v), 2); };
        u32(36 + sizeof samples);
        header += "WAVEfmt ";
        u32(16);
        u16(3);
        u16(2);
        u32(44100);
        u32(44100 * 8);
        u16(8);
        u16(32);
        header += "data";
        u32(sizeof samples);
        nan.write(header + QByteArray(reinterpret_cast<const char*>(samples), sizeof samples));
        nan.close();
        for (const char* fifo : {"silent.fifo", "nobody.fifo"})
            ASSERT_EQ(::mkfifo(QFile::encodeName(folder + fifo).constData(), 0600), 0);
    }
    static void TearDownTestSuite() { dir.reset(); }

    static std::unique_ptr<QTemporaryDir> dir;
};

std::unique_ptr<QTemporaryDir> CliUsageTest::dir;

TEST_P(CliUsageTest, ExitsWithItsStatusAndOneLineNamingTheCause) {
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
    EXPECT_EQ(run.status, c.status) << run.err.constData();
    const QString err = QString::fromLocal8Bit(run.err);
    EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String(c.message))) << err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_FALSE(QFile::exists(out)) << "the output file was written";
    EXPECT_FALSE(QFile::exists(dir->filePath(QStringLiteral("spectrum.csv"))));
}

const UsageCase UsageCases[] = {
    {"UnknownCommand", {"measure"}, 2, "tonalyx: unknown command 'measure'"},
    {"UnknownOption", {"devices", "--colour"}, 2, "tonalyx devices: Unknown option 'colour'"},
    {"ExtraArgument", {"devices", "now"}, 2, "unexpected argument 'now'"},
    {"UnknownAudioSystem",
     {"devices", "--backend", "oss"},
     2,
     "unknown audio system 'oss'; choose one of pulse|jack|alsa|virtual"},
    {"TwoAudioSystems",
     {"devices", "--virtual-audio", "--backend", "jack"},
     2,
     "--virtual-audio and --backend jack contradict each other"},
    {"MissingValue", {"average", "--virtual-audio", "--input"}, 2, "Missing value after '--input'"},
    {"SweepWithoutOutput", {"sweep", "--virtual-audio", "--input", "0"}, 2, "--output is required"},
    {"SweepWithoutInput", {"sweep", "--virtual-audio", "--output", "0"}, 2, "--input is required"},
    {"DeviceNumberBeyondList",
     {"sweep", "--virtual-audio", "--output", "0", "--input", "2"},
     2,
     "no recording device 2: the numbers go from 0 to 1"},
    {"DeviceNameUnknown",
     {"sweep", "--virtual-audio", "--output", "speakers", "--input", "0"},
     2,
     "no playback device is called 'speakers'"},
    {"DeviceNameAmbiguous",
     {"localize", "--virtual-audio", "--output", "0", "--input", "virtual loopback rec"},
     2,
     "recording device 'virtual loopback rec' is ambiguous"},
    {"AverageWithoutSeconds",
     {"average", "--virtual-audio", "--input", "0"},
     2,
     "--seconds is required"},
    {"AverageSecondsZero",
     {"average", "--virtual-audio", "--input", "0", "--seconds", "0"},
     2,
     "--seconds must be a number from 0.1 to 86400, not '0'"},
    {"AverageSecondsNotANumber",
     {"average", "--virtual-audio", "--input", "0", "--seconds", "ten"},
     2,
     "--seconds must be a number from 0.1 to 86400, not 'ten'"},
    {"AverageSecondsWithComma",
     {"average", "--virtual-audio", "--input", "0", "--seconds", "1,5"},
     2,
     "--seconds must be a number"},
    {"LocalizeSpeedTooLow",
     {"localize", "--virtual-audio", "--output", "0", "--input", "0", "--speed", "5"},
     2,
     "--speed must be a number from 100 to 2000, not '5'"},
    {"LocalizeSecondsTooLong",
     {"localize", "--virtual-audio", "--output", "0", "--input", "0", "--seconds", "4000"},
     2,
     "--seconds must be a number from 0.5 to 3600"},
    {"AnalyseWithoutFile", {"analyse"}, 2, "no file given"},
    {"AnalyseTwoFiles", {"analyse", "@tone48k.wav", "@tone48k.wav"}, 2, "unexpected argument"},
    {"AnalyseMissingFile", {"analyse", "@missing.wav"}, 1, "cannot read"},
    {"AnalyseNotWave", {"analyse", "@notes.wav"}, 1, "is not a WAVE file"},
    {"AnalyseThreeChannels", {"analyse", "@three.wav"}, 1, "3 channels"},
    {"AnalyseALaw", {"analyse", "@alaw.wav"}, 1, "is not PCM or float"},
    {"AnalyseFolder", {"analyse", "@"}, 1, "cannot read"},
    {"SpectrumOf32kFile",
     {"analyse", "@tone32k.wav", "--spectrum", "@spectrum.csv"},
     2,
     "--spectrum needs a file at 44100, 48000, 88200 or 96000 Hz;"},
    {"OutInMissingFolder",
     {"devices", "--virtual-audio", "--out", "@no/such/folder/devices.txt"},
     1,
     "cannot write"},
    {"MistypedCommand", {"reprot"}, 2, "unknown command 'reprot'; did you mean `report`?"},
    {"MistypedOption",
     {"sweep", "--outptu", "0"},
     2,
     "Unknown option 'outptu'; did you mean `--output`?"},
    {"AnalyseDevice",
     {"analyse", "/dev/zero"},
     1,
     "cannot read /dev/zero: it is a character device, not a file"},
    {"AnalyseNonNumbers",
     {"analyse", "@nan.wav"},
     1,
     "holds 3 sample(s) that are no numbers (NaN or infinite); the first is frame 1"},
    {"AnalysePipeNobodyWritesTo",
     {"analyse", "@silent.fifo"},
     1,
     "nothing came through it for 10 s"},
    {"OutOnAFullDevice",
     {"devices", "--virtual-audio", "--out", "/dev/full"},
     1,
     "cannot write /dev/full: No space left on device"},
    {"OutOnAPipeNobodyReads",
     {"devices", "--virtual-audio", "--out", "@nobody.fifo"},
     1,
     "no program is reading from it"},
    {"SpectrumIntoAFolder", {"analyse", "@tone44k.wav", "--spectrum", "@"}, 1, "it is a folder"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliUsageTest, ::testing::ValuesIn(UsageCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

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
    const CliRun mistyped = RunTonalyx({QStringLiteral("--quit-afer"), QStringLiteral("1")});
    EXPECT_EQ(mistyped.status, 2);
    EXPECT_EQ(mistyped.err, "tonalyx: unknown option --quit-afer; did you mean `--quit-after`?\n");
}

// The overall help lists the window's options that messages and scripts
// point to; the report's help calls its --out a folder.
TEST(CliHelp, ListsTheWindowsOptionsAndTheReportsFolder) {
    const CliRun run = RunTonalyx({QStringLiteral("--help")});
    ASSERT_EQ(run.status, 0);
    for (const char* option : {"--virtual-audio", "--screenshot FILE", "--open-devices P I1 I2",
                               "--quit-after SEC", "--block-counts"})
        EXPECT_TRUE(run.out.contains(QByteArray("\n  ") + option)) << option;
    const CliRun report = RunTonalyx({QStringLiteral("report"), QStringLiteral("--help")});
    ASSERT_EQ(report.status, 0);
    EXPECT_TRUE(report.out.contains("--out <folder>")) << report.out.constData();
    EXPECT_FALSE(report.out.contains("--out <file>"));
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
        EXPECT_EQ(MatchDevice(names, QString::fromUtf8(c.text), DeviceKind::Capture, &error),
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

TEST(CliAudioSystems, AJackServerThatIsNotRunningIsNamedAndTheRunFails) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("JACK_DEFAULT_SERVER"), QStringLiteral("tonalyx-nobody"));
    const CliRun run = RunTonalyx(
        {"average", "--backend", "jack", "--input", "0", "--seconds", "1"}, 30000, environment);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(
        run.err.contains("JACK is not available: no JACK server named 'tonalyx-nobody' is running"))
        << run.err.constData();
    // The listing of every system says why JACK is not in it.
    const CliRun listing = RunTonalyx({"devices", "--verbose"}, 30000, environment);
    EXPECT_TRUE(listing.out.contains("jack: not listed: no JACK server named 'tonalyx-nobody'"))
        << listing.out.constData();
}

TEST(MatchDevice, AnAudioSystemsPrefixMayBeLeftOut) {
    const QStringList names{"JACK: system", "JACK: dut", "JACK: dut2"};
    const MatchCase cases[] = {
        {"JACK: dut", 1, ""},      {"dut", 1, ""},  // exact without the prefix wins over "dut2"
        {"DUT2", 2, ""},           {"sys", 0, ""},
        {"JACK", -1, "ambiguous"}, {"ACK: dut", -1, "no recording device is called"},
    };
    for (const MatchCase& c : cases) {
        QString error;
        EXPECT_EQ(MatchDevice(names, QString::fromUtf8(c.text), DeviceKind::Capture, &error),
                  c.device)
            << c.text;
        if (c.device < 0) {
            EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        }
    }
}

}  // namespace
