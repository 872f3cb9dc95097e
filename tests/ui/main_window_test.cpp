// The main window's creation, first refresh, panel states and closing.
#include "main_window_fixture.h"
#include "support/test_engine.h"

#include "audio/playback_output.h"
#include "files/recorder.h"
#include "ui/picture_box.h"
#include "plots/canvas.h"
#include "ui/program_start.h"
#include "ui/qt_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QTimer>

using namespace tonalyx::plots;
using namespace tonalyx::ui;

namespace {

QString MusicFolder() { return QDir(TempHome()).filePath("Music"); }

TEST_F(MainWindowTest, CreationSetsTheDesignAndStartState) {
    CreateWindow();
    EXPECT_EQ(window->windowTitle(), QString("Tonalyx"));
    // On a screen with room for it the window opens at its designed size; the
    // four left panels keep their designed places, the plot images come
    // close to their designed 471 x 300 (the layout places them now).
    window->show();
    QApplication::processEvents();
    window->layout()->activate();
    EXPECT_EQ(window->centralWidget()->size(), QSize(MainClientWidth, MainClientHeight));
    const struct {
        QFrame* panel;
        QRect bounds;
    } panels[] = {{window->PanelGenerator, {0, 0, 292, 245}},
                  {window->PanelOutput, {0, 244, 292, 125}},
                  {window->PanelMeter, {0, 368, 292, 143}},
                  {window->PanelRecorder, {0, 510, 292, 183}}};
    for (const auto& p : panels)
        EXPECT_EQ(p.panel->geometry(), p.bounds) << p.panel->objectName().toStdString();
    for (QFrame* panel : {window->PanelGenerator, window->PanelSignal1, window->PanelSignal2})
        EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(227, 219, 213));
    const QSize plots = window->PlotImageSize();
    EXPECT_NEAR(plots.width(), 471, 30);
    EXPECT_NEAR(plots.height(), 300, 30);
    // The layout gives a spare pixel to one of them; the plots share the smaller.
    EXPECT_LE(std::abs(window->SpectrumImage1->height() - window->WaveformImage1->height()), 1);
    EXPECT_EQ(window->WaveformImage2->width(), window->WaveformImage1->width());

    // Start-up state: folder, devices, input 2 opened, playback closed.
    EXPECT_EQ(QDir(TestEngine().folders.outputFolder).absolutePath(),
              QDir(MusicFolder()).absolutePath());
    EXPECT_EQ(QDir::currentPath(), QDir(MusicFolder()).absolutePath());
    EXPECT_EQ(TestEngine().folders.oldFolder, TestEngine().folders.outputFolder);
    EXPECT_TRUE(TestEngine().devices.inputOpen[2]);
    EXPECT_FALSE(TestEngine().devices.inputOpen[1]);
    EXPECT_FALSE(TestEngine().devices.outputOpen);
    EXPECT_EQ(window->BtnAIn2Open->text(), QString("Close"));
    EXPECT_EQ(window->BtnWOutOpen->text(), QString("Open"));
    EXPECT_EQ(window->CmbBoxAin1->currentIndex(), 0);
    EXPECT_EQ(window->CmbBoxAin2->count(), 2);
    EXPECT_EQ(window->CmbBoxAOut->currentIndex(), 0);
    EXPECT_EQ(TestEngine().devices.inputDeviceCount, 2);
    EXPECT_EQ(TestEngine().devices.outputDeviceCount, 1);
    EXPECT_TRUE(TestEngine().devices.sourceName[1].isEmpty());
    EXPECT_EQ(TestEngine().display.colorScheme, 1);
    EXPECT_FLOAT_EQ(TestEngine().measurements.soundSpeed, 340.0f);
    EXPECT_TRUE(window->menuColor1->isChecked());
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(MainWindowTest, GeneratorModeAtStartAndItsReverse) {
    CreateWindow();
    auto& w = *window;
    // Generator on: input 1's controls hidden, the title shown, the
    // generator and playback controls enabled, the playback lamp off.
    EXPECT_TRUE(w.CmbBoxAin1->isHidden());
    EXPECT_TRUE(w.BtnAIn1Open->isHidden());
    EXPECT_TRUE(w.ImageIsAIn1->isHidden());
    EXPECT_FALSE(w.LabGenerator->isHidden());
    EXPECT_FALSE(w.LabGenerator2->isHidden());
    EXPECT_FALSE(w.ChBoxGenerator->isHidden());
    const std::initializer_list<QWidget*> generatorControls = {
        w.RBtnSine,       w.LeftFrequencyEdit, w.RightFrequencyEdit, w.TrBarFr1,
        w.TrBarFr2,       w.RBtnWhiteNoise,    w.RBtnPulse,          w.TrBarTShift,
        w.TrBarP1Width,   w.TrBarP2Width,      w.LabEditTShift,      w.LabEditP1Width,
        w.LabEditP2Width, w.LabWOutDevices,    w.CmbBoxAOut,         w.BtnWOutOpen,
        w.TrBarVolume};
    for (QWidget* control : generatorControls) EXPECT_TRUE(control->isEnabled());
    EXPECT_EQ(w.ImageIsAOut->Picture(), StatePicture::Off);

    // The switch turned off: the other state, playback closed.
    w.OpenOrClosePlayback();
    ASSERT_TRUE(TestEngine().devices.outputOpen);
    w.ChBoxGenerator->setChecked(false);
    EXPECT_FALSE(TestEngine().generator.on);
    EXPECT_FALSE(TestEngine().devices.outputOpen);
    EXPECT_EQ(w.BtnWOutOpen->text(), QString("Open"));
    EXPECT_FALSE(w.CmbBoxAin1->isHidden());
    EXPECT_TRUE(w.LabGenerator->isHidden());
    for (QWidget* control : generatorControls) EXPECT_FALSE(control->isEnabled());
    EXPECT_EQ(w.ImageIsAOut->Picture(), StatePicture::Disable);

    // Back on: input 1 is closed again, the source is named "Generator".
    w.OpenOrCloseInput1();
    ASSERT_TRUE(TestEngine().devices.inputOpen[1]);
    w.ChBoxGenerator->setChecked(true);
    EXPECT_TRUE(TestEngine().generator.on);
    EXPECT_FALSE(TestEngine().devices.inputOpen[1]);
    EXPECT_EQ(w.BtnAIn1Open->text(), QString("Open"));
    EXPECT_EQ(TestEngine().devices.sourceName[1], QString("Generator"));
    EXPECT_EQ(w.ImageIsAOut->Picture(), StatePicture::Off);
}

struct SeparatorCase {
    QChar separator;
    const char* level;
};

class FirstRefresh : public MainWindowTest, public ::testing::WithParamInterface<SeparatorCase> {};

TEST_P(FirstRefresh, ShowsTheStartValues) {
    CreateWindow();
    SetDecimalSeparator(TestEngine(), GetParam().separator);
    auto& w = *window;
    // A first start: 1 kHz on both channels, set through the boxes, whose
    // handlers moved the trackbars to position 61.
    EXPECT_EQ(w.RightFrequencyEdit->text(), QString("1000"));
    w.RefreshDisplay();

    EXPECT_EQ(w.MeterLeftFrequency->text(), QString("1000"));
    EXPECT_EQ(w.MeterRightFrequency->text(), QString("1000"));
    EXPECT_EQ(w.LeftFrequencyEdit->text(), QString("1000"));
    EXPECT_EQ(w.RightFrequencyEdit->text(), QString("1000"));
    EXPECT_EQ(w.TrBarFr1->value(), 61);
    EXPECT_EQ(w.TrBarFr2->value(), 61);
    EXPECT_FLOAT_EQ(TestEngine().generator.freqLeft, 1000.0f);
    EXPECT_FLOAT_EQ(TestEngine().generator.freqRight, 1000.0f);
    // Input 2 has delivered nothing yet (the virtual clock stands still).
    EXPECT_EQ(w.MeterInput2LeftLevel->text(), QString(GetParam().level));
    EXPECT_EQ(w.MeterInput2RightLevel->text(), QString(GetParam().level));
    EXPECT_EQ(w.MeterInput1LeftLevel->EditLabel()->text(), QString("dB"));
    EXPECT_EQ(w.LabEditTime->text(), QString("00:00:00"));

    // The plots were drawn and copied: the frame's outer edge is grey 250,
    // the plot area the dark background.
    const QImage& wave = w.WaveformImage1->Picture();
    ASSERT_EQ(wave.size(), QSize(471, 300));
    EXPECT_EQ(RgbToColor(wave.pixel(0, 150)), GreyColor(250));
    EXPECT_EQ(RgbToColor(w.SpectrumImage2->Picture().pixel(0, 150)), GreyColor(250));
}

INSTANTIATE_TEST_SUITE_P(Separators, FirstRefresh,
                         ::testing::Values(SeparatorCase{'.', "-120.0"},
                                           SeparatorCase{',', "-120,0"}));

TEST_F(MainWindowTest, StoredSettingsAreUsedAndWrittenBackAtClose) {
    {
        QSettings store(QSettings::IniFormat, QSettings::UserScope, "Quenwick", "Tonalyx");
        store.setValue("Output Folder", TempHome() + "/gone");  // no such folder
        store.setValue("Color", 2);
    }
    CreateWindow();
    EXPECT_EQ(TestEngine().display.colorScheme, 2);
    EXPECT_FALSE(window->menuColor1->isChecked());
    EXPECT_EQ(TestEngine().display.plotBackground, 0xF0F0F0u);
    EXPECT_EQ(QDir(TestEngine().folders.outputFolder).absolutePath(),
              QDir(MusicFolder()).absolutePath());

    window->OpenOrClosePlayback();
    window->OpenOrCloseInput1();  // input 1 may be opened from code all the same
    TestEngine().measurements.soundSpeed = 331.0f;
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(TestEngine().devices.inputOpen[1]);
    EXPECT_FALSE(TestEngine().devices.inputOpen[2]);
    EXPECT_FALSE(TestEngine().devices.outputOpen);

    tonalyx::ClearEngine(TestEngine());
    ASSERT_TRUE(LoadSettings(TestEngine()));
    EXPECT_EQ(QDir(TestEngine().folders.outputFolder).absolutePath(),
              QDir(MusicFolder()).absolutePath());
    EXPECT_EQ(TestEngine().display.colorScheme, 2);
    EXPECT_FLOAT_EQ(TestEngine().measurements.soundSpeed, 331.0f);
}

TEST_F(MainWindowTest, FailedSettingsWriteIsShownAndTheWindowClosesAllTheSame) {
    CreateWindow();
    const QString file = TempHome() + "/.config/Quenwick/Tonalyx.ini";
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    const bool closed = window->close();
    QDir(file).removeRecursively();
    EXPECT_TRUE(closed);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0],
              "Failed to set data for 'Output Folder': the settings file " + file + " is a folder");
}

TEST_F(MainWindowTest, RecordingRunningAtCloseIsFinishedAsAStop) {
    CreateWindow();
    window->WatchDevicesAndStatus();  // enables the generator's source button
    ASSERT_TRUE(window->RBtnGenerator->isEnabled());
    window->RBtnGenerator->setChecked(true);
    window->StartOrStopRecording();
    ASSERT_TRUE(TestEngine().recorder.recording);
    EXPECT_EQ(window->BtnRecord->text(), QString("Stop"));
    const QString file = TestEngine().recorder.file;

    window->close();
    EXPECT_FALSE(TestEngine().recorder.recording);
    QFile wave(file);
    ASSERT_TRUE(wave.open(QIODevice::ReadOnly));
    const QByteArray bytes = wave.readAll();
    ASSERT_GE(bytes.size(), 44);
    const auto le32 = [&bytes](int at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
    };
    // The header describes exactly the data in the file.
    EXPECT_EQ(le32(40), static_cast<uint32_t>(bytes.size() - 44));
    EXPECT_EQ(le32(4), static_cast<uint32_t>(bytes.size() - 8));
    QFile::remove(file);
}

TEST_F(MainWindowTest, UncreatableOutputFolderIsReportedAndTheWindowRuns) {
    // A plain file where the music folder should be: it cannot be created.
    const QString music = MusicFolder();
    QDir(music).removeRecursively();
    QFile blocker(music);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    CreateWindow();
    QFile::remove(music);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith("Can not create "));
    // The rest of the start ran: start values, devices, input 2.
    EXPECT_TRUE(TestEngine().generator.on);
    EXPECT_FLOAT_EQ(TestEngine().generator.freqRight, 1000.0f);
    EXPECT_FLOAT_EQ(TestEngine().levels.dbLeft[2], -120.0f);
    EXPECT_TRUE(TestEngine().devices.inputOpen[2]);
    EXPECT_EQ(window->windowTitle(), QString("Tonalyx"));
}

}  // namespace

namespace {

// A failed settings write at close shows a real message box, which stays
// open until the user closes it; only then does the message loop end.
TEST_F(MainWindowTest, CloseTimeWriteFailureMessageStaysUntilClosed) {
    CreateWindow();
    QtDialogs real;
    TestEngine().SetDialogs(&real);
    QuitWhenClosed(window.get());
    // A directory where the settings file should be: the write fails.
    const QString file = TempHome() + "/.config/Quenwick/Tonalyx.ini";
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));

    QString shownAfterHalfASecond;
    bool quitBeforeTheBoxClosed = false;
    bool boxClosed = false;
    QTimer::singleShot(0, window.get(), [this] { window->close(); });
    QTimer::singleShot(500, qApp, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (box->isVisible()) shownAfterHalfASecond = box->text();
            boxClosed = true;
            box->accept();
        }
    });
    QObject guard;
    QTimer::singleShot(5000, &guard, [] {  // never hang: close any box and end the loop
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        QCoreApplication::quit();
    });
    QMetaObject::Connection early =
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [&] {
            if (!boxClosed) quitBeforeTheBoxClosed = true;
        });
    QElapsedTimer clock;
    clock.start();
    QApplication::exec();
    QObject::disconnect(early);
    QDir(file).removeRecursively();
    TestEngine().SetDialogs(&dialogs);

    EXPECT_EQ(shownAfterHalfASecond,
              "Failed to set data for 'Output Folder': the settings file " + file + " is a folder");
    EXPECT_FALSE(quitBeforeTheBoxClosed);
    EXPECT_TRUE(boxClosed);
    EXPECT_LT(clock.elapsed(), 4000);  // the loop ended once the box was closed
}

}  // namespace
