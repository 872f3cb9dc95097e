// The main window together with the test windows: the waveform buttons
// following what a test plays, and the pictures of the windows after a
// localization run and an averaging run on the virtual loopback. With
// TONALYX_SCREENSHOT_DIR set, the pictures are also saved there.
#include "main_window_fixture.h"
#include "support/test_engine.h"

#include "audio/virtual/virtual_loopback.h"
#include "core/block_pump.h"
#include "core/periodic_timer.h"
#include "ui/localization_window.h"
#include "ui/sine_sweep_window.h"
#include "ui/spectrum_average_window.h"
#include "ui/test_windows.h"

#include <QDir>
#include <QFrame>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

using namespace tonalyx::audio;
using namespace tonalyx::ui;

namespace {

constexpr int FramesPerPumpTick = 882;

class TestWindowsTest : public MainWindowTest {
  protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        CreateWindow();
        testWindows = std::make_unique<TestWindows>(TestEngine());
        window->UseTestWindows(testWindows.get());
        // The test runs the pump and the timers' steps itself.
        StopPumpTimer(TestEngine());
    }
    void TearDown() override {
        // The main window's close keeps the test windows' places.
        MainWindowTest::TearDown();
        testWindows.reset();
    }

    std::unique_ptr<TestWindows> testWindows;

    // `ms` of program time: pump ticks every 20 ms, the refresh every 100 ms
    // and the localization window's own timer with it.
    void Run(int ms) {
        for (int t = 20; t <= ms; t += 20) {
            VirtualLoopback().Advance(FramesPerPumpTick);
            BlockPump(TestEngine());
            if (t % 100 == 0) {
                window->RefreshDisplay();
                if (testWindows->Localization().isVisible())
                    testWindows->Localization().ShowMicrophonePosition();
            }
        }
    }

    // Saves `picture` as <TONALYX_SCREENSHOT_DIR>/<name> when that is set.
    static void Keep(const QImage& picture, const QString& name) {
        const QString folder = qEnvironmentVariable("TONALYX_SCREENSHOT_DIR");
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        EXPECT_TRUE(picture.save(QDir(folder).filePath(name)));
    }

    // Number of distinct colours in a picture: a blank one has one or two.
    static int DistinctColours(const QImage& picture) {
        QSet<QRgb> colours;
        const QImage image = picture.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
        return static_cast<int>(colours.size());
    }
};

TEST_F(TestWindowsTest, WaveformButtonsFollowWhatTheTestsPlay) {
    window->TBarAX1->setValue(4);
    const float timeScale = TestEngine().display.waveTimeScale[1];
    // No playback device is open: the user goes on anyway, both times.
    dialogs.answers = {true, true};

    window->OpenLocalization();
    EXPECT_TRUE(window->RBtnPulse->isChecked());
    EXPECT_FALSE(window->RBtnSine->isChecked());
    // Following the test runs no handler: the zoom stays as it was.
    EXPECT_FLOAT_EQ(TestEngine().display.waveTimeScale[1], timeScale);
    testWindows->Localization().close();

    // Clicking "Sine" now is a real change and the generator goes back.
    window->RBtnSine->click();
    EXPECT_TRUE(TestEngine().generator.waveSine);
    EXPECT_FALSE(TestEngine().generator.wavePulse);

    // A waveform changed behind the buttons shows at the next refresh.
    {
        std::lock_guard lock(TestEngine().lock);
        TestEngine().generator.waveSine = false;
        TestEngine().generator.waveNoise = true;
    }
    window->RefreshDisplay();
    EXPECT_TRUE(window->RBtnWhiteNoise->isChecked());

    // The sweep plays sines, and the buttons go back with it.
    window->OpenSineSweep();
    EXPECT_TRUE(window->RBtnSine->isChecked());
    EXPECT_TRUE(TestEngine().generator.waveSine);
}

TEST_F(TestWindowsTest, LocalizationPicturesAndResult) {
    window->OpenOrClosePlayback();
    ASSERT_TRUE(TestEngine().devices.outputOpen);
    ASSERT_TRUE(TestEngine().devices.inputOpen[2]);
    window->OpenLocalization();
    ASSERT_TRUE(dialogs.questions.isEmpty());
    ASSERT_TRUE(testWindows->Localization().isVisible());
    Run(2000);

    // The loop has the same delay on both channels: the microphone stands in
    // the middle.
    EXPECT_EQ(testWindows->Localization().EditPulseDelay->text(), QString("0.00"));
    EXPECT_EQ(testWindows->Localization().LabEditXi->text(), QString("0"));
    EXPECT_TRUE(window->RBtnPulse->isChecked());

    const QImage localization = testWindows->Localization().grab().toImage();
    const QImage main = window->grab().toImage();
    ASSERT_FALSE(localization.isNull());
    // The drawings give the window many shades (antialiased lines, the
    // chart), not only the background and a few words.
    EXPECT_GT(DistinctColours(localization), 20);
    Keep(localization, "localization-window.png");
    Keep(main, "main-after-localization.png");
}

TEST_F(TestWindowsTest, AveragingWindowWithFourCurves) {
    window->LeftFrequencyEdit->setText("1000");
    window->RightFrequencyEdit->setText("2000");
    window->OpenOrClosePlayback();
    window->OpenAveraging();
    ASSERT_TRUE(testWindows->Average().isVisible());
    Run(500);
    testWindows->Average().StartOrStop();
    Run(2000);
    testWindows->Average().StartOrStop();
    testWindows->Average().DrawSpecAverLn();
    EXPECT_TRUE(TestEngine().measurements.averageShowGenerator);
    EXPECT_TRUE(TestEngine().measurements.averageShowDevice);
    Keep(testWindows->Average().grab().toImage(), "averaging-window.png");
}

TEST_F(TestWindowsTest, TestWindowsOpenOverTheDisplayPanelsAndKeepTheirPlace) {
    window->show();
    const QRect generator(window->PanelGenerator->mapToGlobal(QPoint(0, 0)),
                          window->PanelGenerator->size());
    const QPoint panels = window->PanelSignal1->mapToGlobal(QPoint(0, 0));
    QWidget* windows[] = {&testWindows->Sweep(), &testWindows->Average(),
                          &testWindows->Localization()};
    // No playback device is open: the sweep and the localization ask, and
    // the user goes on anyway.
    dialogs.answers = {true, true};
    window->OpenSineSweep();
    window->OpenAveraging();
    window->OpenLocalization();
    for (QWidget* test : windows) {
        ASSERT_TRUE(test->isVisible());
        EXPECT_GE(test->x(), panels.x()) << test->windowTitle().toStdString();
        EXPECT_GE(test->y(), panels.y()) << test->windowTitle().toStdString();
        EXPECT_FALSE(test->frameGeometry().intersects(generator))
            << test->windowTitle().toStdString();
    }
    // Each opens at its own place.
    EXPECT_NE(testWindows->Sweep().pos(), testWindows->Average().pos());
    EXPECT_NE(testWindows->Average().pos(), testWindows->Localization().pos());

    // Moved by the user, closed and opened again: it stays where it was put.
    const QPoint moved = testWindows->Average().pos() + QPoint(40, 30);
    testWindows->Average().move(moved);
    testWindows->Average().close();
    window->OpenAveraging();
    EXPECT_EQ(testWindows->Average().pos(), moved);
    for (QWidget* test : windows) test->close();
}

}  // namespace
