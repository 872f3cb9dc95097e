// The program itself under the locales a user may run it in: Qt sets the C
// library's locale from the environment at start, so the readouts refreshed
// every 100 ms are written under it. Each run starts on the virtual devices,
// takes a screenshot after a while and closes; it must end normally with
// exit code 0.
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class ProgramUnderLocale : public ::testing::TestWithParam<const char*> {};

TEST_P(ProgramUnderLocale, RunsAndClosesNormally) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LANG", GetParam());
    env.insert("LC_ALL", GetParam());
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("QT_QPA_PLATFORM", "offscreen");

    const QString shot = home.filePath("shot.png");
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(TONALYX_PROGRAM),
                  {"--virtual-audio", "--screenshot", shot, "2.5"});
    ASSERT_TRUE(program.waitForStarted(10000));
    ASSERT_TRUE(program.waitForFinished(60000)) << "still running under " << GetParam();
    const QByteArray output = program.readAll();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit)
        << GetParam() << ": " << output.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << GetParam() << ": " << output.toStdString();
    EXPECT_TRUE(QFileInfo(shot).size() > 0) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Locales, ProgramUnderLocale,
                         ::testing::Values("en_US.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"));

}  // namespace
