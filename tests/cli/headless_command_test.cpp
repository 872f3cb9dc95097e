// The command line as a library on its own: commands run in this process,
// which links tonalyx_cli and nothing of Qt Widgets (tests/cli/CMakeLists.txt
// and the link check of tests/scripts keep it so), on the virtual devices.
#include "cli/cli.h"
#include "support/scratch_home.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tonalyx::cli;

namespace {

// Runs `tonalyx ARGS...` in this process; each run makes and ends its own
// application object.
int RunInProcess(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "tonalyx");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return RunCommandLine(static_cast<int>(arguments.size()), argv.data());
}

// The pulses played on the virtual playback device come back 20 ms apart on
// the virtual recording device: the microphone is in the middle, and the
// result file is written. A second command in the same process starts from
// the same state (no window, no leftover devices).
TEST(HeadlessCommandLine, LocalizesOnTheVirtualLoopTwiceInOneProcess) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"first.json", "second.json"}) {
        const QString out = dir.filePath(QLatin1String(name));
        ASSERT_EQ(RunInProcess({"localize", "--virtual-audio", "--output", "0", "--input", "0",
                                "--seconds", "1", "--speed", "343", "--json", "--quiet", "--out",
                                out.toStdString()}),
                  0)
            << name;
        QFile file(out);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QJsonObject result = QJsonDocument::fromJson(file.readAll()).object();
        EXPECT_EQ(result["x_cm"].toDouble(-1), 0.0) << name;
        EXPECT_NEAR(result["pulse_spacing_ms"].toDouble(), 20.0, 1e-3) << name;
        EXPECT_EQ(result["measurements"].toInt(), 10) << name;
        EXPECT_EQ(result["recording_device"].toString(), "Virtual Loopback Recording 1") << name;
    }
}

// Bad usage is answered before any device opens, and writes nothing.
TEST(HeadlessCommandLine, BadUsageEndsWithStatusTwoAndNoFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath("average.csv");
    EXPECT_EQ(RunInProcess({"average", "--virtual-audio", "--seconds", "1", "--no-such-option",
                            "--out", out.toStdString()}),
              2);
    EXPECT_FALSE(QFile::exists(out));
}

}  // namespace

// No Qt application object here: RunCommandLine makes the command's own.
int main(int argc, char** argv) {
    ScratchHomePath();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
