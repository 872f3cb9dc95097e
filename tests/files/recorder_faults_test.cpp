// A recording that cannot go on: the file removed or its folder gone, the disk
// full, the 32-bit size limit, no free name, a file that cannot be created.
// Each stops (or never starts) the recording, keeps a valid file and tells
// the user.
#include "core/engine.h"
#include "files/record_file_name.h"
#include "files/recorder.h"
#include "files/wave_file.h"
#include "recorder_fixture.h"
#include "wave_readers.h"
#include "support/test_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <functional>

using namespace tonalyx::files;

namespace {

struct VanishCase {
    const char* name;
    std::function<void(const QString& file, const QString& folder)> vanish;
};

class RecordingVanishesTest : public RecorderTest,
                              public testing::WithParamInterface<VanishCase> {};

TEST_P(RecordingVanishesTest, StopsAndTellsTheUser) {
    TestEngine().folders.outputFolder = dir_.path() + "/sub";
    ASSERT_TRUE(QDir().mkpath(TestEngine().folders.outputFolder));
    StartGeneratorRecording();
    const QString file = TestEngine().recorder.file;
    Tick(10);
    GetParam().vanish(TestEngine().recorder.file, TestEngine().folders.outputFolder);
    Tick(5);  // the next block cannot be written
    EXPECT_FALSE(TestEngine().recorder.recording);
    EXPECT_FALSE(WaveFileOpenLocked(TestEngine()));
    EXPECT_EQ(RecordButtonCaption(TestEngine()), "Record");
    EXPECT_TRUE(dialogs_.messages.isEmpty());  // the pump shows nothing itself
    // The status tick forgets a vanished file before it shows the message:
    // the message still names the file.
    EXPECT_FALSE(ForgetVanishedRecordFile(TestEngine()));
    ShowRecorderMessage(TestEngine());
    ASSERT_EQ(dialogs_.messages.size(), 1);
    EXPECT_EQ(dialogs_.messages[0], "Recording stopped: the file \"" + file +
                                        "\" or its folder was removed while recording.\r"
                                        "What was recorded is lost with it.");
    ShowRecorderMessage(TestEngine());  // each message once
    EXPECT_EQ(dialogs_.messages.size(), 1);
    EXPECT_TRUE(ForgetVanishedRecordFile(TestEngine()));  // now the name goes
    EXPECT_TRUE(TestEngine().recorder.file.isEmpty());
    // The next click starts a new recording rather than stopping the old one.
    ASSERT_TRUE(QDir().mkpath(TestEngine().folders.outputFolder));
    EXPECT_EQ(RecordButtonClick(TestEngine(), true, false, false), RecordClickOutcome::Started);
}

INSTANTIATE_TEST_SUITE_P(Vanishing, RecordingVanishesTest,
                         testing::Values(VanishCase{"FileRemoved",
                                                    [](const QString& file, const QString&) {
                                                        QFile::remove(file);
                                                    }},
                                         VanishCase{"FolderGone",
                                                    [](const QString&, const QString& folder) {
                                                        QDir(folder).removeRecursively();
                                                    }}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(RecorderTest, DiskFullStopsWithAValidFile) {
    StartGeneratorRecording();
    // The disk takes 3 more blocks and 102 bytes: the fourth block is cut
    // short (to 25 whole frames and 2 stray bytes), the rest is refused.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 44 + 3 * 17640 + 102;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Tick(25);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(TestEngine().recorder.recording);
    const QByteArray bytes = FileBytes(TestEngine().recorder.file);
    ASSERT_EQ(bytes.size(), 44 + 3 * 17640 + 100);
    EXPECT_EQ(U32At(bytes, 40), 3u * 17640 + 100);
    EXPECT_EQ(U32At(bytes, 4), 3u * 17640 + 136);
    std::vector<int16_t> expected = PatternBlocks(0, 4);
    expected.resize(3 * 8820 + 50);
    EXPECT_EQ(DataSamples(bytes), expected);
    EXPECT_EQ(ReadWithSoxi(TestEngine().recorder.file).frames, 3 * 4410 + 25);
    EXPECT_EQ(ReadWithSndfile(TestEngine().recorder.file).frames, 3 * 4410 + 25);
    EXPECT_TRUE(TakeRecorderMessage(TestEngine()).contains("File too large"));
}

// The file is made to look nearly 4 GB long (a sparse file), so the next
// block meets the 32-bit limit of the header's size fields.
struct LimitCase {
    uint64_t dataBefore;  // data bytes in the file before the tick
    bool blockFits;       // whether one more block still fits
};

class SizeLimitTest : public RecorderTest, public testing::WithParamInterface<LimitCase> {};

TEST_P(SizeLimitTest, StopsBeforeTheHeaderCannotDescribeTheData) {
    StartGeneratorRecording();
    ASSERT_TRUE(
        QFile::resize(TestEngine().recorder.file, static_cast<qint64>(44 + GetParam().dataBefore)));
    Tick(5);
    QFile file(TestEngine().recorder.file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray header = file.read(44);
    const uint64_t size = static_cast<uint64_t>(file.size());
    file.close();
    if (GetParam().blockFits) {
        EXPECT_TRUE(TestEngine().recorder.recording);
        EXPECT_EQ(size, 44 + GetParam().dataBefore + 17640);
        EXPECT_EQ(U32At(header, 40), GetParam().dataBefore + 17640);
        EXPECT_EQ(U32At(header, 4), GetParam().dataBefore + 17640 + 36);
        EXPECT_TRUE(TakeRecorderMessage(TestEngine()).isEmpty());
    } else {
        EXPECT_FALSE(TestEngine().recorder.recording);
        EXPECT_EQ(size, 44 + GetParam().dataBefore);
        EXPECT_EQ(U32At(header, 40), GetParam().dataBefore);
        EXPECT_EQ(TakeRecorderMessage(TestEngine()),
                  "Recording stopped: the file \"" + TestEngine().recorder.file +
                      "\" has reached the largest size a WAVE file can describe (4 GB).");
    }
    ASSERT_TRUE(QFile::remove(TestEngine().recorder.file));
}

INSTANTIATE_TEST_SUITE_P(NearFourGigabytes, SizeLimitTest,
                         testing::Values(LimitCase{MaxWaveDataBytes - 17640 - 3, true},
                                         LimitCase{MaxWaveDataBytes - 17640 + 1, false}));

TEST_F(RecorderTest, NoFreeNameGivesAMessageAndNoRecording) {
    // Every number taken, by a .wav or an .mp3; in memory where there is a
    // memory file system, since 100000 files are slow to make on disk.
    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir names(base + QStringLiteral("/tonalyx-names-XXXXXX"));
    ASSERT_TRUE(names.isValid());
    TestEngine().folders.outputFolder = names.path();
    for (int n = 1; n <= MaxRecordNumber; ++n) {
        QString name = RecordFileName(n);
        if (n % 2 == 0) name.replace(".wav", ".mp3");
        const int fd = ::open(QFile::encodeName(names.filePath(name)).constData(),
                              O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name.toStdString();
        ::close(fd);
    }
    TestEngine().recorder.file = "previous";
    EXPECT_EQ(RecordButtonClick(TestEngine(), true, false, false), RecordClickOutcome::NotStarted);
    EXPECT_FALSE(TestEngine().recorder.recording);
    EXPECT_EQ(TestEngine().recorder.file, "previous");
    ASSERT_EQ(dialogs_.messages.size(), 1);
    EXPECT_EQ(dialogs_.messages[0],
              "No free file name for a new recording:\r"
              "record001.wav to record100000.wav are all taken in\r" +
                  TestEngine().folders.outputFolder);
    // One name freed: it is found.
    ASSERT_TRUE(QFile::remove(names.filePath("record54321.wav")));
    EXPECT_EQ(RecordButtonClick(TestEngine(), true, false, false), RecordClickOutcome::Started);
    EXPECT_EQ(RecordFileDisplayName(TestEngine()), "record54321.wav");
}

// The disk is full at the start: the header cannot be written. No file that
// is not a WAVE file stays behind, and the last good recording is still the
// one offered.
TEST_F(RecorderTest, DiskFullAtStartLeavesNoFileAndKeepsTheLastRecording) {
    StartGeneratorRecording();
    Tick(10);
    ASSERT_EQ(RecordButtonClick(TestEngine(), true, false, false), RecordClickOutcome::Stopped);
    const QString good = TestEngine().recorder.file;

    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = old;
    tiny.rlim_cur = 10;  // the header is cut short after 10 bytes
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const RecordClickOutcome outcome = RecordButtonClick(TestEngine(), true, false, false);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(outcome, RecordClickOutcome::NotStarted);
    EXPECT_FALSE(TestEngine().recorder.recording);
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath("record002.wav")));
    EXPECT_EQ(TestEngine().recorder.file, good);
    EXPECT_FALSE(ForgetVanishedRecordFile(TestEngine()));
    ASSERT_EQ(dialogs_.messages.size(), 1);
    EXPECT_EQ(dialogs_.messages[0],
              "Cannot create file \"" + dir_.filePath("record002.wav") + "\".\rFile too large");
}

TEST_F(RecorderTest, FileThatCannotBeCreatedNamesFileAndReason) {
    TestEngine().folders.outputFolder = dir_.path() + "/missing";
    EXPECT_EQ(RecordButtonClick(TestEngine(), true, false, false), RecordClickOutcome::NotStarted);
    EXPECT_FALSE(TestEngine().recorder.recording);
    EXPECT_EQ(RecordButtonCaption(TestEngine()), "Record");
    EXPECT_EQ(RecordFileDisplayName(TestEngine()), "record001.wav");  // the name that was chosen
    ASSERT_EQ(dialogs_.messages.size(), 1);
    EXPECT_EQ(dialogs_.messages[0], "Cannot create file \"" + dir_.path() +
                                        "/missing/record001.wav\".\rNo such file or directory");
    Tick(10);  // nothing to append to
}

}  // namespace
