// The MP3 conversion: settings read from the window's texts, the command-line
// text, the encoder found and run with an argument list, its failures told to
// the user, the busy cursor while it runs, and real conversions that decode
// back to the recording's length.
#include "core/engine.h"
#include "ui/convert_mp3_window.h"
#include "files/mp3_command.h"
#include "files/recorder.h"
#include "recorder_fixture.h"
#include "support/wait_until.h"
#include "wave_readers.h"
#include "support/test_engine.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QHideEvent>
#include <QShowEvent>
#include <QtTest/qtestspontaneevent.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

using namespace tonalyx::files;
using namespace tonalyx::ui;

namespace {

// At 44100 Hz this is 1152 / 44100, about 26 ms. The conversion test takes it as the largest
// difference in length it accepts, halved when the decoded rate is below 32 kHz.
constexpr int Mp3FrameSamples = 1152;  // frames per MPEG-1 Layer III frame

struct RateCase {
    const char* text;
    // nullopt means the text is no integer at all. An integer that is no usable rate is a
    // different outcome and expects 128.
    std::optional<uint16_t> rate;
};

class Mp3RateTest : public testing::TestWithParam<RateCase> {};

TEST_P(Mp3RateTest, ReadsTheBitRateText) {
    EXPECT_EQ(Mp3BitRateFromText(GetParam().text), GetParam().rate) << GetParam().text;
}

// The cases fall into three groups: a usable rate comes back unchanged, another integer gives 128,
// and text that does not read as an integer gives nullopt. The two large numbers end differently:
// 65600 still reads as an integer and wraps to 64, while 99999999999 is beyond 32 bits and is
// refused like "abc".
INSTANTIATE_TEST_SUITE_P(Rates, Mp3RateTest,
                         testing::Values(RateCase{"100", 128}, RateCase{"320", 320},
                                         RateCase{"32", 32}, RateCase{"128", 128},
                                         RateCase{"0", 128}, RateCase{"-64", 128},
                                         RateCase{"65600", 64},  // kept in 16 bits: 65600 - 65536
                                         RateCase{"abc", std::nullopt}, RateCase{"", std::nullopt},
                                         RateCase{"12.5", std::nullopt},
                                         RateCase{"99999999999", std::nullopt}));

TEST(Mp3Settings, ModeNamesComparedExactly) {
    // Case and trailing blanks count, so "Mono" and "mono " do not select mono. They fall back to
    // 's', as the empty text does.
    const std::pair<const char*, char> cases[] = {
        {"stereo", 's'}, {"joint stereo", 'j'}, {"dual channels", 'd'},
        {"mono", 'm'},   {"Mono", 's'},         {"Joint Stereo", 's'},
        {"", 's'},       {"mono ", 's'}};
    for (const auto& [text, letter] : cases)
        EXPECT_EQ(Mp3ModeFromText(text), QLatin1Char(letter)) << text;
    EXPECT_EQ(Mp3ModeNames(), QStringList({"stereo", "joint stereo", "dual channels", "mono"}));
}

TEST(Mp3Settings, FileNameAndExtension) {
    // Just the last extension is replaced: "a.b.c" keeps its "a.b". A dot in a folder's name does
    // not count, so "/x/dir.d/file" has the new extension appended instead of losing ".d/file".
    const std::pair<const char*, const char*> cases[] = {{"record007.wav", "record007.mp3"},
                                                         {"a.b.c", "a.b.mp3"},
                                                         {"noext", "noext.mp3"},
                                                         {"/x/dir.d/file", "/x/dir.d/file.mp3"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(ChangeFileExt(in, ".mp3"), out) << in;
    EXPECT_EQ(ExtractFileName("/music/record007.wav"), "record007.wav");
    EXPECT_EQ(ExtractFileName("record007.wav"), "record007.wav");
}

TEST(Mp3Settings, CommandLineTextAndArguments) {
    struct Case {
        const char* recFile;
        uint16_t rate;
        char mode;
        // The expected text names both files without their folder, though recFile carries a full
        // path.
        const char* line;
    };
    for (const Case& c :
         {Case{"/home/u/Music/record007.wav", 192, 'j',
               "lame -b 192 -m j record007.wav record007.mp3"},
          Case{"/m/record001.wav", 64, 'm', "lame -b 64 -m m record001.wav record001.mp3"}}) {
        TestEngine().recorder.file = c.recFile;
        TestEngine().folders.mp3BitRate = c.rate;
        TestEngine().folders.mp3Mode = QLatin1Char(c.mode);
        // Set by hand here because no window is involved; the name is derived from the recording's
        // bare file name.
        TestEngine().folders.mp3FileName =
            ChangeFileExt(ExtractFileName(TestEngine().recorder.file), ".mp3");
        EXPECT_EQ(BuildMp3CommandLine(TestEngine()), c.line);
        // mid(5) drops "lame " from the expected line, so the displayed text and the arguments
        // really passed are held to the same options in the same order.
        EXPECT_EQ(Mp3EncoderArguments(TestEngine()).join(' '), QString(c.line).mid(5));
    }
    // The engine is shared between tests, so the made-up recording and settings are cleared for
    // those that follow.
    tonalyx::ClearEngine(TestEngine());
}

TEST(Mp3Encoder, FoundBesideTheProgramFirstThenOnPath) {
    QTemporaryDir own;
    ASSERT_TRUE(own.isValid());
    // The folder is still empty, so this result comes from PATH; the test needs a real lame
    // installed there. It is kept as the reference for the next step.
    const QString onPath = FindMp3Encoder(own.path());
    EXPECT_TRUE(onPath.endsWith("/lame")) << onPath.toStdString();
    EXPECT_NE(onPath, own.filePath("lame"));

    // A file of the right name that lacks the execute permission must be passed over, and the
    // search must go on to PATH.
    QFile notExecutable(own.filePath("lame"));
    ASSERT_TRUE(notExecutable.open(QIODevice::WriteOnly));
    notExecutable.close();
    EXPECT_EQ(FindMp3Encoder(own.path()), onPath);

    // Nothing but the permissions changes between the two searches, so it is the execute bit that
    // makes the program's own folder win.
    ASSERT_TRUE(notExecutable.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_EQ(FindMp3Encoder(own.path()), own.filePath("lame"));
}

// The window driven as the user would, with a real recording to convert.
class ConvertWindowTest : public RecorderTest {
  protected:
    void SetUp() override {
        RecorderTest::SetUp();
        // Built after the base class has prepared the engine the window is constructed on.
        window_ = std::make_unique<Mp3ConversionWindow>(TestEngine());
    }
    void TearDown() override {
        // The window goes first, while the engine set up by the base class is still in its test
        // state.
        window_.reset();
        RecorderTest::TearDown();
    }
    // A recording of `blocks` generator blocks.
    void Record(int blocks) {
        StartGeneratorRecording();
        // Five ticks make one block of 0.1 s: Record(30) ticks 150 times and leaves a recording of
        // 3 s.
        Tick(5 * blocks);
        ASSERT_EQ(RecordButtonClick(TestEngine(), true, false, false), RecordClickOutcome::Stopped);
    }
    // Clicks Convert and waits for the encoder; false when it did not end.
    bool ConvertAndWait(const QString& rate, const QString& mode) {
        // The texts are set after FormShow has run in the calling test, because FormShow puts both
        // boxes back to their defaults.
        window_->CmbBoxBitRate->setCurrentText(rate);
        window_->CmbBoxMode->setCurrentText(mode);
        // The spy has to exist before the conversion starts, or an early signal would be missed.
        QSignalSpy done(window_.get(), &Mp3ConversionWindow::ConversionFinished);
        window_->ConvertToMp3();
        // wait() reacts to a new signal only, so one that arrived during ConvertToMp3 is looked
        // for first. A failed conversion also counts as ended: the result is true whenever the
        // signal came.
        return !done.isEmpty() || done.wait(60000);
    }
    std::unique_ptr<Mp3ConversionWindow> window_;
};

TEST_F(ConvertWindowTest, ShowingStartsFromTheDefaults) {
    window_->FormShow();
    EXPECT_FALSE(window_->BtnConvert->isEnabled());  // no recording yet
    EXPECT_EQ(window_->LabFileName->text(), "");
    Record(1);
    // Choices that differ from the defaults, so that the second FormShow has something to undo.
    window_->CmbBoxBitRate->setCurrentText("64");
    window_->CmbBoxMode->setCurrentText("mono");
    window_->FormShow();
    EXPECT_TRUE(window_->BtnConvert->isEnabled());
    EXPECT_EQ(window_->LabFileName->text(), "record001.wav to record001.mp3");
    EXPECT_EQ(window_->CmbBoxBitRate->currentText(), "128");
    EXPECT_EQ(window_->CmbBoxMode->currentText(), "stereo");
    // The defaults must reach the engine's settings too, not just the boxes on screen.
    EXPECT_EQ(TestEngine().folders.mp3BitRate, 128);
    EXPECT_EQ(TestEngine().folders.mp3Mode, QLatin1Char('s'));
    EXPECT_EQ(TestEngine().folders.mp3FileName, "record001.mp3");
    EXPECT_TRUE(window_->EncoderWatchTimer->isActive());
    window_->FormClose();
    EXPECT_FALSE(window_->EncoderWatchTimer->isActive());
}

// Minimising and restoring reach the window as spontaneous hide and show
// events: they keep the user's choices and the watch; the program's own
// closing and showing start from the defaults.
TEST_F(ConvertWindowTest, MinimiseAndRestoreKeepTheChoices) {
    Record(1);
    window_->show();
    ASSERT_TRUE(window_->EncoderWatchTimer->isActive());
    window_->CmbBoxBitRate->setCurrentText("320");
    window_->CmbBoxMode->setCurrentText("mono");

    // The event is delivered through notify() because sendEvent() would clear the spontaneous
    // flag, and the window would then take it for the program's own hide.
    QHideEvent minimised;
    QSpontaneKeyEvent::setSpontaneous(&minimised);
    QCoreApplication::instance()->notify(window_.get(),
                                         &minimised);  // as the window system sends it
    EXPECT_TRUE(window_->EncoderWatchTimer->isActive());
    QShowEvent restored;
    QSpontaneKeyEvent::setSpontaneous(&restored);
    QCoreApplication::instance()->notify(window_.get(), &restored);
    EXPECT_EQ(window_->CmbBoxBitRate->currentText(), "320");
    EXPECT_EQ(window_->CmbBoxMode->currentText(), "mono");
    EXPECT_TRUE(window_->EncoderWatchTimer->isActive());

    // hide() and show() called by the program give events that are not spontaneous, so here the
    // watch stops and the choices 320 and mono are lost.
    window_->hide();
    EXPECT_FALSE(window_->EncoderWatchTimer->isActive());
    window_->show();
    EXPECT_EQ(window_->CmbBoxBitRate->currentText(), "128");
    EXPECT_EQ(window_->CmbBoxMode->currentText(), "stereo");
    window_->hide();
}

struct ConversionCase {
    const char* rate;
    const char* mode;
    // The command-line text expected after the conversion, with any fallback for rate or mode
    // already applied.
    const char* line;
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in testing::Test a second
// time beside the one from ConvertWindowTest.
class Mp3ConversionTest : public ConvertWindowTest,
                          public testing::WithParamInterface<ConversionCase> {};

TEST_P(Mp3ConversionTest, DecodesToTheRecordingsLength) {
    Record(30);  // 3 s
    window_->FormShow();
    ASSERT_TRUE(ConvertAndWait(GetParam().rate, GetParam().mode));
    EXPECT_TRUE(dialogs_.messages.isEmpty()) << dialogs_.messages.join("|").toStdString();
    EXPECT_EQ(TestEngine().folders.mp3CommandLine, GetParam().line);
    const QString mp3 = dir_.filePath("record001.mp3");
    ASSERT_TRUE(QFile::exists(mp3));

    // The file is decoded by a separate run of lame and measured by soxi, so the check does not
    // rest on the program's own WAVE reading.
    const QString decoded = dir_.filePath("decoded.wav");
    QProcess lame;
    lame.start("lame", {"--quiet", "--decode", mp3, decoded});
    ASSERT_TRUE(lame.waitForFinished(60000));
    ASSERT_EQ(lame.exitCode(), 0);
    const ReaderReport r = ReadWithSoxi(decoded);
    ASSERT_TRUE(r.ok) << r.output.toStdString();
    // At low bit rates the encoder resamples (32 kbit/s stereo gives 16 kHz),
    // so the lengths are compared in seconds, within one frame of the decoded
    // rate (MPEG-1 frames at 32 kHz and above, half-size frames below).
    ASSERT_GT(r.rate, 0);
    const double frameSamples = r.rate >= 32000 ? Mp3FrameSamples : Mp3FrameSamples / 2;
    // For example, a file decoded at 16 kHz may differ by 576 / 16000 = 0.036 s from the 3 s
    // recorded.
    EXPECT_NEAR(static_cast<double>(r.frames) / r.rate, 3.0, frameSamples / r.rate)
        << r.frames << " frames at " << r.rate << " Hz";
    // Compared exactly, as the mode setting is: the "Mono" case falls back to stereo and must
    // decode to two channels.
    const bool mono = QString(GetParam().mode) == "mono";
    EXPECT_EQ(r.channels, mono ? 1 : 2);
}

// The "100" with "Mono" case takes both fallbacks at once and must run as 128 stereo.
INSTANTIATE_TEST_SUITE_P(
    ModesAndRates, Mp3ConversionTest,
    testing::Values(
        ConversionCase{"128", "stereo", "lame -b 128 -m s record001.wav record001.mp3"},
        ConversionCase{"192", "joint stereo", "lame -b 192 -m j record001.wav record001.mp3"},
        ConversionCase{"320", "dual channels", "lame -b 320 -m d record001.wav record001.mp3"},
        ConversionCase{"64", "mono", "lame -b 64 -m m record001.wav record001.mp3"},
        ConversionCase{"100", "Mono", "lame -b 128 -m s record001.wav record001.mp3"},
        ConversionCase{"96", "stereo", "lame -b 96 -m s record001.wav record001.mp3"}));

TEST_F(ConvertWindowTest, ConvertingTwiceWritesTheSameFileAgain) {
    Record(20);
    window_->FormShow();
    ASSERT_TRUE(ConvertAndWait("320", "stereo"));
    const qint64 large = QFileInfo(dir_.filePath("record001.mp3")).size();
    ASSERT_TRUE(ConvertAndWait("32", "mono"));
    EXPECT_EQ(TestEngine().folders.mp3CommandLine, "lame -b 32 -m m record001.wav record001.mp3");
    const qint64 small = QFileInfo(dir_.filePath("record001.mp3")).size();
    // Two seconds take about 80000 bytes at 320 kbit/s and 8000 at 32, so a factor of 4 leaves
    // ample room for headers and padding. A file left over from the first run would fail here.
    EXPECT_LT(small * 4, large);
    EXPECT_TRUE(dialogs_.messages.isEmpty());
}

TEST_F(ConvertWindowTest, BusyCursorWhileTheEncoderRuns) {
    Record(10);
    window_->FormShow();
    window_->CmbBoxBitRate->setCurrentText("128");
    QSignalSpy done(window_.get(), &Mp3ConversionWindow::ConversionFinished);
    window_->ConvertToMp3();
    // ConvertToMp3 returns while the encoder is still running. Its end is noticed through the
    // event loop, which does not turn before done.wait() below.
    ASSERT_TRUE(window_->EncoderRunning());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Qt stacks override cursors. Were this second call to push another one, a single restore at
    // the end would leave it in place and the null check after the wait would fail.
    window_->ShowEncoderBusy();
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    ASSERT_TRUE(done.wait(60000));
    EXPECT_EQ(done.takeFirst().at(0).toBool(), true);
    EXPECT_FALSE(window_->EncoderRunning());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // With no encoder running the call must not bring the busy cursor back.
    window_->ShowEncoderBusy();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ConvertWindowTest, BitRateThatIsNoIntegerStartsNothing) {
    Record(1);
    window_->FormShow();
    window_->CmbBoxBitRate->setCurrentText("12x");
    window_->ConvertToMp3();
    EXPECT_FALSE(window_->EncoderRunning());
    EXPECT_EQ(dialogs_.messages, QStringList{"'12x' is not a valid integer value"});
    // The empty command line shows that the conversion stopped before it built one.
    EXPECT_TRUE(TestEngine().folders.mp3CommandLine.isEmpty());
}

TEST_F(ConvertWindowTest, MissingEncoderIsNamed) {
    Record(1);
    window_->FormShow();
    // PATH is pointed at an empty folder, so the search fails there. The program's own folder must
    // hold no lame either.
    QTemporaryDir emptyPath;
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", emptyPath.path().toLocal8Bit());
    window_->ConvertToMp3();
    // The environment belongs to the whole process, so PATH is put back before any check can end
    // the test.
    qputenv("PATH", oldPath);
    EXPECT_FALSE(window_->EncoderRunning());
    ASSERT_EQ(dialogs_.messages.size(), 1);
    EXPECT_EQ(dialogs_.messages[0], "The MP3 encoder \"lame\" is missing: it is neither in\r" +
                                        QCoreApplication::applicationDirPath() +
                                        "\rnor on the search path (PATH).");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ConvertWindowTest, EncoderErrorIsShownWithItsOwnText) {
    Record(1);
    window_->FormShow();
    // Removed after FormShow, with the engine still naming the file: the conversion starts
    // normally and it is lame itself that fails.
    ASSERT_TRUE(QFile::remove(TestEngine().recorder.file));  // the encoder finds no input
    ASSERT_TRUE(ConvertAndWait("128", "stereo"));
    ASSERT_EQ(dialogs_.messages.size(), 1);
    const QString message = dialogs_.messages[0];
    EXPECT_TRUE(message.startsWith("The MP3 encoder ended with exit code "))
        << message.toStdString();
    EXPECT_TRUE(message.contains("no MP3 file was made.\r")) << message.toStdString();
    EXPECT_TRUE(message.contains("record001.wav")) << message.toStdString();  // lame's own text
    // Lines in a message are separated by '\r', so the newlines in lame's output must have been
    // replaced.
    EXPECT_FALSE(message.contains('\n'));
    EXPECT_FALSE(QFile::exists(dir_.filePath("record001.mp3")));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The window says when a conversion has finished: the file written and its
// size, or the first line of the encoder's error; showing it again starts
// with an empty line.
TEST_F(ConvertWindowTest, FinishedLineNamesTheFileAndItsSize) {
    Record(30);
    window_->FormShow();
    EXPECT_TRUE(window_->LabResult->text().isEmpty());
    ASSERT_TRUE(ConvertAndWait("128", "stereo"));
    const qint64 bytes = QFileInfo(dir_.filePath("record001.mp3")).size();
    ASSERT_GT(bytes, 0);
    // A kB is 1000 bytes here, rounded to nearest with a half going to the even number: 48500
    // bytes read as 48 kB.
    const auto kilobytes = static_cast<qint64>(std::nearbyint(bytes / 1000.0));
    EXPECT_EQ(window_->LabResult->text(), QString("record001.mp3 written, %1 kB").arg(kilobytes));
    EXPECT_TRUE(dialogs_.messages.isEmpty());

    window_->FormShow();
    EXPECT_TRUE(window_->LabResult->text().isEmpty());
    ASSERT_TRUE(QFile::remove(TestEngine().recorder.file));  // the encoder finds no input
    ASSERT_TRUE(ConvertAndWait("128", "stereo"));
    EXPECT_TRUE(window_->LabResult->text().startsWith("The MP3 encoder ended with exit code "))
        << window_->LabResult->text().toStdString();
    // The label takes the first line alone, while the dialog message goes on with the encoder's
    // text after a '\r'.
    EXPECT_FALSE(window_->LabResult->text().contains('\r'));
}

// An encoder that writes megabytes of error text: the message shows its last
// 20 lines at most, each cut to a readable length.
TEST_F(ConvertWindowTest, HugeEncoderErrorTextShowsOnlyItsTail) {
    Record(1);
    window_->FormShow();
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    QFile fake(bin.filePath("lame"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    // The script prints 2000 numbered lines of 1000 x's each, about 2 MB, to its error output and
    // ends with code 3. The numbers tell which lines were kept.
    fake.write(
        "#!/bin/sh\n"
        "awk 'BEGIN { s = sprintf(\"%1000s\", \"\"); gsub(/ /, \"x\", s);"
        " for (i = 1; i <= 2000; i++) print i \" \" s > \"/dev/stderr\" }'\n"
        "exit 3\n");
    fake.close();
    fake.setPermissions(fake.permissions() | QFileDevice::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    // The old PATH stays behind the new folder because the script itself needs awk from it.
    qputenv("PATH", bin.path().toLocal8Bit() + ":" + oldPath);
    // The result is held in a variable so that PATH is restored before the assertion can leave the
    // test.
    const bool ended = ConvertAndWait("128", "stereo");
    qputenv("PATH", oldPath);
    ASSERT_TRUE(ended);
    ASSERT_EQ(dialogs_.messages.size(), 1);
    const QStringList lines = dialogs_.messages[0].split('\r');
    ASSERT_EQ(lines.size(), 21);  // what happened, then the tail
    EXPECT_EQ(lines[0], "The MP3 encoder ended with exit code 3; no MP3 file was made.");
    // The last 20 of 2000 lines begin at 2000 - 20 + 1 = 1981.
    EXPECT_TRUE(lines[1].startsWith("1981 xxx")) << lines[1].left(20).toStdString();
    EXPECT_TRUE(lines[20].startsWith("2000 xxx"));
    for (const QString& line : lines) EXPECT_LE(line.size(), 203);
}

// A stand-in encoder on the search path for the tests below: runs `body`.
class FakeEncoder {
  public:
    // The script takes the place of lame for as long as the object lives, since its folder comes
    // first on PATH. It gets the encoder's arguments, so in "-b 128 -m s in out" the two file
    // names are $5 and $6.
    explicit FakeEncoder(const char* body) {
        QFile fake(bin_.filePath("lame"));
        fake.open(QIODevice::WriteOnly);
        fake.write(QByteArray("#!/bin/sh\n") + body + "\n");
        fake.close();
        fake.setPermissions(fake.permissions() | QFileDevice::ExeOwner);
        oldPath_ = qgetenv("PATH");
        qputenv("PATH", bin_.path().toLocal8Bit() + ":" + oldPath_);
    }
    // Runs before the members are destroyed, so PATH no longer names the folder when bin_ removes
    // it.
    ~FakeEncoder() { qputenv("PATH", oldPath_); }

  private:
    QTemporaryDir bin_;
    QByteArray oldPath_;
};

// An encoder that makes no progress: the watch gives up after the hung time,
// says so and restores the cursor.
TEST_F(ConvertWindowTest, HungEncoderIsGivenUpWithAMessage) {
    Record(1);
    window_->FormShow();
    // With exec the shell becomes the sleep itself, so ending the started process leaves no
    // sleeping child behind.
    FakeEncoder hung("exec sleep 30");
    window_->SetHungEncoderTimeout(1500);
    window_->ConvertToMp3();
    ASSERT_TRUE(window_->EncoderRunning());
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    QSignalSpy done(window_.get(), &Mp3ConversionWindow::ConversionFinished);
    // Ten seconds lie well above the 1.5 s limit and well below the 30 s sleep, so a signal within
    // them comes from the watch giving up, not from the script ending.
    ASSERT_TRUE(done.wait(10000));
    EXPECT_FALSE(window_->EncoderRunning());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(dialogs_.messages.size(), 1);
    EXPECT_TRUE(dialogs_.messages[0].startsWith("The MP3 encoder has made no progress"))
        << dialogs_.messages[0].toStdString();
    window_->FormClose();
}

// The window (and the program) goes while an encoder runs: it goes at once,
// and the encoder still completes its file.
TEST_F(ConvertWindowTest, RunningEncoderOutlivesTheWindow) {
    Record(1);
    window_->FormShow();
    // The script writes to its error output after the window has gone and before it copies. If
    // that output led to a pipe with no reader left, the write could kill the script and no file
    // would appear.
    FakeEncoder slow("sleep 1; echo done >&2; cp \"$5\" \"$6\"");
    window_->ConvertToMp3();
    ASSERT_TRUE(window_->EncoderRunning());
    QElapsedTimer clock;
    clock.start();
    window_.reset();
    // Half the script's one-second sleep: a window that waited for the encoder would take longer.
    EXPECT_LT(clock.elapsed(), 500);
    const QString mp3 = dir_.filePath("record001.mp3");
    // The copy uses names without a folder, so the file turns up here only if the encoder was
    // started in the recording's folder.
    EXPECT_TRUE(WaitUntil([&] { return QFile::exists(mp3); }, std::chrono::seconds(5)));
}

}  // namespace
