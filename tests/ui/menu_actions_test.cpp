// The output folder, file manager, sound settings, help and About actions.
#include "main_window_fixture.h"
#include "support/test_engine.h"

#include "ui/about_window.h"
#include "ui/help_window.h"
#include "ui/sound_settings.h"

#include <QAction>
#include <QDir>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

using namespace tonalyx::ui;

namespace {

// The pump reads the flag, so it changes under the lock.
void SetRecordingFlag(bool on) {
    std::lock_guard lock(TestEngine().lock);
    TestEngine().recorder.recording = on;
}

TEST_F(MainWindowTest, FolderDialogChangesFolderAndForgetsTheRecording) {
    CreateWindow();
    QTemporaryDir chosen;
    ASSERT_TRUE(chosen.isValid());
    const QString before = TestEngine().folders.outputFolder;
    TestEngine().recorder.file = before + "/record001.wav";

    dialogs.folders.push_back(std::nullopt);  // cancelled: nothing changes
    window->ChooseOutputFolder();
    EXPECT_EQ(TestEngine().folders.outputFolder, before);
    EXPECT_FALSE(TestEngine().recorder.file.isEmpty());

    dialogs.folders.push_back(QDir::toNativeSeparators(chosen.path()));
    window->menuFolder->trigger();
    EXPECT_EQ(TestEngine().folders.outputFolder, QDir::toNativeSeparators(chosen.path()));
    EXPECT_EQ(TestEngine().folders.oldFolder, before);
    EXPECT_TRUE(TestEngine().recorder.file.isEmpty());
    EXPECT_EQ(QDir::currentPath(), QDir(chosen.path()).canonicalPath());
    window->WatchDevicesAndStatus();
    EXPECT_EQ(window->EditFolder->text(), TestEngine().folders.outputFolder);

    // While recording the dialog does not open.
    SetRecordingFlag(true);
    dialogs.folders.push_back(before);
    window->ChooseOutputFolder();
    SetRecordingFlag(false);
    EXPECT_EQ(dialogs.folders.size(), 1u);
    EXPECT_EQ(TestEngine().folders.outputFolder, QDir::toNativeSeparators(chosen.path()));
    QDir::setCurrent(TempHome());
}

TEST_F(MainWindowTest, ExplorerOpensTheFolderOrTheMusicFolder) {
    CreateWindow();
    window->ShowOutputFolder();
    ASSERT_EQ(desktop.openedUrls.size(), 1);
    EXPECT_EQ(desktop.openedUrls[0], QUrl::fromLocalFile(TestEngine().folders.outputFolder));

    TestEngine().folders.outputFolder = TempHome() + "/no-such-folder";
    window->menuExplorer->trigger();
    EXPECT_EQ(QDir(TestEngine().folders.outputFolder).absolutePath(),
              QDir(TempHome() + "/Music").absolutePath());
    EXPECT_EQ(desktop.openedUrls.last(), QUrl::fromLocalFile(TestEngine().folders.outputFolder));
}

struct SoundSettingsCase {
    QStringList installed;
    bool recordingPage;
    const char* started;  // "" when nothing starts
};

class SoundSettingsMenu : public MainWindowTest,
                          public ::testing::WithParamInterface<SoundSettingsCase> {};

TEST_P(SoundSettingsMenu, StartsTheFirstProgramFoundOrSaysNone) {
    CreateWindow();
    desktop.installed = GetParam().installed;
    (GetParam().recordingPage ? window->menuSoundDevice : window->menuPlaybackDevice)->trigger();
    if (*GetParam().started) {
        EXPECT_EQ(desktop.started, QStringList{GetParam().started});
        EXPECT_TRUE(dialogs.messages.isEmpty());
    } else {
        EXPECT_TRUE(desktop.started.isEmpty());
        EXPECT_EQ(dialogs.messages, QStringList{kNoSoundSettingsMessage});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundSettingsMenu,
    ::testing::Values(
        SoundSettingsCase{{"pavucontrol"}, false, "/usr/bin/pavucontrol --tab=3"},
        SoundSettingsCase{
            {"pavucontrol", "gnome-control-center"}, true, "/usr/bin/pavucontrol --tab=4"},
        SoundSettingsCase{{"gnome-control-center"}, true, "/usr/bin/gnome-control-center sound"},
        SoundSettingsCase{{}, false, ""}));

TEST_F(MainWindowTest, SoundSettingsDoNothingWhileRecording) {
    CreateWindow();
    desktop.installed = {"pavucontrol"};
    SetRecordingFlag(true);
    window->OpenPlaybackSoundSettings();
    window->OpenRecordingSoundSettings();
    SetRecordingFlag(false);
    EXPECT_TRUE(desktop.started.isEmpty());
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(MainWindowTest, HelpContentsOpensTheShippedPage) {
    CreateWindow();
    window->menuHelpContents->trigger();
    ASSERT_EQ(desktop.openedUrls.size(), 1);
    EXPECT_TRUE(desktop.openedUrls[0].isLocalFile());
    EXPECT_TRUE(desktop.openedUrls[0].toLocalFile().endsWith("/help.html"));
}

// With no launcher on the desktop, F1 shows the page in the program's own
// window, and the Explorer button says that no file manager could be started.
TEST_F(MainWindowTest, WithoutALauncherHelpShowsInItsOwnWindow) {
    CreateWindow();
    desktop.opens = false;
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F1);
    ASSERT_EQ(desktop.openedUrls.size(), 1);
    auto* help = window->findChild<QWidget*>("HelpWindow");
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    auto* browser = help->findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->toPlainText().contains(desktop.openedUrls[0].toLocalFile()) ||
                browser->source() == desktop.openedUrls[0]);

    // The shipped page itself, in the same window.
    const QString page = QStringLiteral(TONALYX_SOURCE_DIR "/docs/help.html");
    EXPECT_EQ(ShowHelpWindow(page, window.get()), browser);
    EXPECT_EQ(browser->source(), QUrl::fromLocalFile(page));
    EXPECT_TRUE(browser->toPlainText().contains("Tonalyx"));
    help->close();

    window->ShowOutputFolder();
    EXPECT_EQ(dialogs.messages,
              QStringList{"No file manager could be started to show the folder\r" +
                          TestEngine().folders.outputFolder});
}

// Ctrl+Q ends the program as the "Exit" item does.
TEST_F(MainWindowTest, CtrlQClosesTheMainWindow) {
    CreateWindow();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(TestEngine().devices.inputOpen[2]);  // the closing steps ran
}

TEST(AboutWindow, LinkClosesTheWindowThenOpensTheSite) {
    ScriptedDesktop desktop;
    TestEngine().SetDesktop(&desktop);
    AboutWindow about(TestEngine());
    EXPECT_EQ(about.windowTitle(), QString("About"));
    EXPECT_EQ(about.size(), QSize(402, 226));
    EXPECT_EQ(about.BitBtnClose->text(), QString("OK"));
    about.show();
    about.OpenWebSite();
    TestEngine().SetDesktop(nullptr);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(desktop.openedUrls, QList<QUrl>{QUrl(kMakerWebAddress)});
    EXPECT_EQ(about.LabWebAddress->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(about.LabWebAddress->palette().color(QPalette::WindowText), QColor(0, 0, 128));
}

TEST(AboutWindow, ProductNameHasAGreyShadowDownRight) {
    QImage image(200, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing, false);  // pure colours only
        DrawProductName(painter, 10, 5);
    }
    // Black over a grey copy one pixel down and right: the shadow shows as
    // pure grey pixels and extends the text's box right and down, never left
    // or up.
    QRect ink, dark;
    int shadowPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (p == qRgb(255, 255, 255)) continue;
            ink |= QRect(x, y, 1, 1);
            if (qGray(p) < 0x30) dark |= QRect(x, y, 1, 1);
            if (p == qRgb(0x80, 0x80, 0x80)) ++shadowPixels;
        }
    ASSERT_FALSE(dark.isEmpty());
    EXPECT_GT(dark.width(), 60);  // a text of some width was drawn
    EXPECT_GT(shadowPixels, 20);
    EXPECT_EQ(ink.topLeft(), dark.topLeft());
    EXPECT_GE(ink.right(), dark.right() + 1);
    EXPECT_GE(ink.bottom(), dark.bottom() + 1);
}

}  // namespace
