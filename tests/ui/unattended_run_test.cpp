// The window's runs that end by themselves (--quit-after, --screenshot), as
// scripts start them: a bad stored setting or a settings file that cannot be
// written is said on stderr, in words that name what is wrong with the value,
// and never waits on a message box; devices named at start that are missing
// are all named.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

struct ProgramRun {
    bool finished = false;
    int status = -1;
    QString err;
};

// Runs the program with HOME in `home` and the arguments given.
ProgramRun RunProgram(const QTemporaryDir& home, const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LC_ALL", "C");
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TONALYX_PROGRAM), arguments);
    ProgramRun run;
    if (!program.waitForStarted(10000)) return run;
    run.finished = program.waitForFinished(30000);
    if (!run.finished) {
        program.kill();
        program.waitForFinished();
    }
    run.status = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.err = QString::fromLocal8Bit(program.readAllStandardError());
    return run;
}

QString SettingsFile(const QTemporaryDir& home) {
    return home.filePath("config/Quenwick/Tonalyx.ini");
}

QByteArray DoubleBytes(double value) {
    QByteArray bytes(8, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

struct StoredCase {
    const char* name;
    std::function<void(const QTemporaryDir& home)> store;
    const char* message;  // the line on stderr
};

class UnattendedRun : public ::testing::TestWithParam<StoredCase> {};

TEST_P(UnattendedRun, SaysWhatIsWrongOnStderrAndEnds) {
    const StoredCase& c = GetParam();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    for (const QStringList& arguments :
         {QStringList{"--virtual-audio", "--quit-after", "0.5"},
          QStringList{"--virtual-audio", "--screenshot", home.filePath("shot.png"), "0.5"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        c.store(home);  // again: the run before wrote its own settings at the end
        const ProgramRun run = RunProgram(home, arguments);
        ASSERT_TRUE(run.finished) << "still waiting after 30 s";
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("tonalyx: ") + QLatin1String(c.message)))
            << run.err.toStdString();
    }
}

void StoreValue(const QTemporaryDir& home, const char* name, const QVariant& value) {
    QSettings store(SettingsFile(home), QSettings::IniFormat);
    store.setValue(QLatin1String(name), value);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, UnattendedRun,
    ::testing::Values(
        StoredCase{"colour_not_a_number",
                   [](const QTemporaryDir& h) { StoreValue(h, "Color", QString("abc")); },
                   "Invalid data type for 'Color': 'abc' is not a whole number. It keeps its "
                   "default value."},
        StoredCase{
            "speed_nan",
            [](const QTemporaryDir& h) { StoreValue(h, "Sound Speed", DoubleBytes(std::nan(""))); },
            "Invalid value for 'Sound Speed': it is not a number (NaN)."},
        StoredCase{"speed_negative",
                   [](const QTemporaryDir& h) { StoreValue(h, "Sound Speed", DoubleBytes(-1)); },
                   "Invalid value for 'Sound Speed': -1 m/s is not a speed above 0 m/s."},
        StoredCase{"speed_huge",
                   [](const QTemporaryDir& h) { StoreValue(h, "Sound Speed", DoubleBytes(1e300)); },
                   "Invalid value for 'Sound Speed': 1e+300 m/s is too large to be kept."},
        // Said when the settings are written at the end.
        StoredCase{"settings_file_is_a_folder",
                   [](const QTemporaryDir& h) { QDir().mkpath(SettingsFile(h)); },
                   "Failed to set data for 'Output Folder': the settings file "}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(UnattendedStart, EveryMissingDeviceIsNamed) {
    QTemporaryDir home;
    const ProgramRun run = RunProgram(home, {"--virtual-audio", "--open-devices", "speakers",
                                             "microphone", "", "--quit-after", "0.5"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.err.contains(
        "tonalyx: no playback device 'speakers', no recording device 'microphone'\n"))
        << run.err.toStdString();
}

}  // namespace
