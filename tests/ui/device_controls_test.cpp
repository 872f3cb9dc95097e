// The playback and input controls and the 500 ms device watch, on the
// virtual devices whose count the tests change.
#include "main_window_fixture.h"

#include "audio/playback_output.h"
#include "audio/recording_input.h"
#include "core/periodic_timer.h"
#include "support/wait_until.h"
#include "support/test_engine.h"

#include <chrono>
#include <mutex>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QtEndian>

using namespace tonalyx::audio;
using namespace tonalyx::ui;

namespace {

const QString kInputsChanged = "Number of Input Audio Devices\rhas changed!";
const QString kOutputsChanged = "Number of Output Audio Devices\rhas changed!";

TEST_F(MainWindowTest, OpenButtonsShowWhatTheNextClickDoes) {
    CreateWindow();
    auto& w = *window;
    w.OpenOrClosePlayback();
    EXPECT_TRUE(TestEngine().devices.outputOpen);
    EXPECT_EQ(w.BtnWOutOpen->text(), QString("Close"));
    w.OpenOrClosePlayback();
    EXPECT_FALSE(TestEngine().devices.outputOpen);
    EXPECT_EQ(w.BtnWOutOpen->text(), QString("Open"));

    w.OpenOrCloseInput2();
    EXPECT_FALSE(TestEngine().devices.inputOpen[2]);
    EXPECT_EQ(w.BtnAIn2Open->text(), QString("Open"));
    w.OpenOrCloseInput2();
    EXPECT_TRUE(TestEngine().devices.inputOpen[2]);
    EXPECT_EQ(w.BtnAIn2Open->text(), QString("Close"));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(MainWindowTest, FailedOpenKeepsCloseCaptionAndTheNextClickRetries) {
    CreateWindow();
    auto& w = *window;
    VirtualLoopback().FailNextOpen(3);
    w.OpenOrClosePlayback();
    EXPECT_FALSE(TestEngine().devices.outputOpen);
    EXPECT_EQ(w.BtnWOutOpen->text(), QString("Close"));
    ASSERT_EQ(dialogs.messages.size(), 1);  // the layer's text, no code for playback
    w.OpenOrClosePlayback();
    EXPECT_TRUE(TestEngine().devices.outputOpen);
    EXPECT_EQ(w.BtnWOutOpen->text(), QString("Close"));

    w.OpenOrCloseInput2();  // close
    VirtualLoopback().FailNextOpen(3);
    w.OpenOrCloseInput2();
    EXPECT_FALSE(TestEngine().devices.inputOpen[2]);
    EXPECT_EQ(w.BtnAIn2Open->text(), QString("Close"));
    ASSERT_EQ(dialogs.messages.size(), 3);
    EXPECT_EQ(dialogs.messages[2], QString("ErrorCode - 3"));
}

// The device keeps its volume across close and reopen; opening puts it on
// the trackbar. Choosing white noise turns it to 0, and a reopened device
// stays silent instead of playing full-scale noise.
TEST_F(MainWindowTest, ReopenedPlaybackKeepsItsVolumeOnTheTrackbar) {
    CreateWindow();
    window->OpenOrClosePlayback();
    ASSERT_TRUE(TestEngine().devices.outputOpen);
    EXPECT_EQ(window->TrBarVolume->value(), GetOutputVolume(TestEngine()));
    window->TrBarVolume->setValue(1234);
    EXPECT_EQ(GetOutputVolume(TestEngine()), 1234);
    window->OpenOrClosePlayback();  // close
    ASSERT_FALSE(TestEngine().devices.outputOpen);
    window->TrBarVolume->setValue(40000);  // closed: nothing reaches the device
    window->OpenOrClosePlayback();
    ASSERT_TRUE(TestEngine().devices.outputOpen);
    EXPECT_EQ(GetOutputVolume(TestEngine()), 1234);
    EXPECT_EQ(window->TrBarVolume->value(), 1234);

    window->RBtnWhiteNoise->click();
    EXPECT_EQ(GetOutputVolume(TestEngine()), 0);
    window->OpenOrClosePlayback();
    window->OpenOrClosePlayback();
    ASSERT_TRUE(TestEngine().devices.outputOpen);
    EXPECT_EQ(GetOutputVolume(TestEngine()), 0);
    EXPECT_EQ(window->TrBarVolume->value(), 0);
}

TEST_F(MainWindowTest, ChoosingAnotherDevice) {
    CreateWindow();
    auto& w = *window;
    // Playback closed: only the number is stored.
    w.CmbBoxAOut->setCurrentIndex(-1);
    w.PlaybackDeviceChosen();
    EXPECT_EQ(TestEngine().devices.outputDevice, -1);
    EXPECT_FALSE(TestEngine().devices.outputOpen);
    // Input 2 open: closed and reopened on the new device.
    w.CmbBoxAin2->setCurrentIndex(1);
    w.Input2DeviceChosen();
    EXPECT_EQ(TestEngine().devices.inputDevice2, 1);
    EXPECT_TRUE(TestEngine().devices.inputOpen[2]);
    EXPECT_EQ(TestEngine().devices.sourceName[2], w.CmbBoxAin2->itemText(1));
}

TEST_F(MainWindowTest, NoRecordingDeviceAtStart) {
    VirtualLoopback().SetDevicesPresent(0, true);
    CreateWindow();
    EXPECT_EQ(window->CmbBoxAin1->count(), 0);
    EXPECT_EQ(window->CmbBoxAin2->currentText(), QString());
    EXPECT_EQ(TestEngine().devices.inputDeviceCount, 0);
    EXPECT_FALSE(TestEngine().devices.inputOpen[2]);
    // The caption says "Close" although nothing opened; a click tries again.
    EXPECT_EQ(window->BtnAIn2Open->text(), QString("Close"));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(MainWindowTest, UnpluggedRecordingDeviceClosesBothInputsOnce) {
    CreateWindow();
    auto& w = *window;
    w.WatchDevicesAndStatus();
    ASSERT_TRUE(w.RBtnRecDev2->isEnabled());
    EXPECT_EQ(w.ImageIsAIn2->Picture(), StatePicture::On);
    // The source button names the device (in full as tool tip when shortened).
    const QString named =
        w.RBtnRecDev2->toolTip().isEmpty() ? w.RBtnRecDev2->text() : w.RBtnRecDev2->toolTip();
    EXPECT_EQ(named, TestEngine().devices.sourceName[2]);
    EXPECT_FALSE(TestEngine().devices.sourceName[2].isEmpty());
    w.RBtnRecDev2->setChecked(true);
    w.WatchDevicesAndStatus();
    EXPECT_TRUE(w.BtnRecord->isEnabled());

    VirtualLoopback().SetDevicesPresent(1, true);
    w.WatchDevicesAndStatus();
    EXPECT_EQ(dialogs.messages, QStringList{kInputsChanged});
    EXPECT_FALSE(TestEngine().devices.inputOpen[2]);
    EXPECT_EQ(w.BtnAIn1Open->text(), QString("Open"));
    EXPECT_EQ(w.BtnAIn2Open->text(), QString("Open"));
    EXPECT_EQ(w.ImageIsAIn2->Picture(), StatePicture::Off);
    EXPECT_FALSE(w.RBtnRecDev2->isEnabled());
    EXPECT_FALSE(w.RBtnRecDev2->isChecked());
    EXPECT_EQ(w.RBtnRecDev2->text(), QString("2-Recording Device"));
    EXPECT_FALSE(w.BtnRecord->isEnabled());
    EXPECT_EQ(w.ImageRecord->Picture(), StatePicture::RecDisable);
    EXPECT_EQ(w.CmbBoxAin2->count(), 1);
    EXPECT_EQ(w.CmbBoxAin2->currentIndex(), -1);
    EXPECT_EQ(TestEngine().devices.inputDevice2, 0);  // kept for the next open

    w.WatchDevicesAndStatus();
    EXPECT_EQ(dialogs.messages.size(), 1);  // once per change
}

// A recording of input 2 whose device vanishes can still be stopped: the
// record button stays enabled while it runs, and the stop finishes the file.
TEST_F(MainWindowTest, RecordingOfAVanishedInputCanBeStopped) {
    CreateWindow();
    auto& w = *window;
    const QString file = RecordBlocksOfInput2(3, 4410);
    ASSERT_FALSE(file.isEmpty());

    VirtualLoopback().SetDevicesPresent(1, true);
    w.WatchDevicesAndStatus();
    EXPECT_FALSE(TestEngine().devices.inputOpen[2]);
    EXPECT_FALSE(w.RBtnRecDev2->isChecked());
    EXPECT_TRUE(w.BtnRecord->isEnabled());
    EXPECT_EQ(w.ImageRecord->Picture(), StatePicture::RecOn);

    w.StartOrStopRecording();
    EXPECT_EQ(w.BtnRecord->text(), QString("Record"));
    w.WatchDevicesAndStatus();
    EXPECT_FALSE(w.BtnRecord->isEnabled());  // no source chosen and nothing to stop
    QFile wave(file);
    ASSERT_TRUE(wave.open(QIODevice::ReadOnly));
    const QByteArray bytes = wave.readAll();
    ASSERT_GE(bytes.size(), 44 + 17640);
    EXPECT_EQ((bytes.size() - 44) % 17640, 0);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 40),
              static_cast<quint32>(bytes.size() - 44));
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4),
              static_cast<quint32>(bytes.size() - 8));
}

TEST_F(MainWindowTest, PluggedRecordingDeviceWithOnlyPlaybackOpenSaysNothing) {
    VirtualLoopback().SetDevicesPresent(1, true);
    CreateWindow();
    window->OpenOrCloseInput2();  // close input 2
    window->OpenOrClosePlayback();
    ASSERT_TRUE(TestEngine().devices.outputOpen);
    VirtualLoopback().SetDevicesPresent(2, true);
    window->WatchDevicesAndStatus();
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(window->CmbBoxAin1->count(), 2);
    EXPECT_EQ(TestEngine().devices.inputDeviceCount, 2);
    EXPECT_TRUE(TestEngine().devices.outputOpen);
}

TEST_F(MainWindowTest, AnyPlaybackCountChangeIsReportedOnce) {
    CreateWindow();
    VirtualLoopback().SetDevicesPresent(2, false);
    window->WatchDevicesAndStatus();
    window->WatchDevicesAndStatus();
    EXPECT_EQ(dialogs.messages, QStringList{kOutputsChanged});
    EXPECT_EQ(TestEngine().devices.outputDeviceCount, 0);
    EXPECT_EQ(window->CmbBoxAOut->count(), 0);

    VirtualLoopback().SetDevicesPresent(2, true);
    window->OpenOrClosePlayback();  // the device number kept from before
    ASSERT_TRUE(TestEngine().devices.outputOpen);
    window->WatchDevicesAndStatus();
    EXPECT_EQ(dialogs.messages, (QStringList{kOutputsChanged, kOutputsChanged}));
    EXPECT_FALSE(TestEngine().devices.outputOpen);
    EXPECT_EQ(window->BtnWOutOpen->text(), QString("Open"));
}

TEST_F(MainWindowTest, StatusTickChores) {
    CreateWindow();
    auto& w = *window;
    const bool blink = TestEngine().display.recBlink;
    StopPumpTimer(TestEngine());  // it would advance the right channel's phase
    {
        std::lock_guard lock(TestEngine().lock);
        TestEngine().generator.phaseLeft = 1.0f;
        TestEngine().generator.phaseRight = 2.0f;
        TestEngine().generator.freqLeft = 0.0f;
    }
    w.WatchDevicesAndStatus();
    EXPECT_NE(TestEngine().display.recBlink, blink);
    EXPECT_FLOAT_EQ(TestEngine().generator.phaseLeft, 0.0f);   // 0 Hz: silent from the next block
    EXPECT_FLOAT_EQ(TestEngine().generator.phaseRight, 2.0f);  // 20 Hz: untouched
    EXPECT_EQ(w.EditFolder->text(), TestEngine().folders.outputFolder);
    EXPECT_TRUE(w.RBtnGenerator->isEnabled());
    EXPECT_FALSE(w.BtnRecord->isEnabled());
    EXPECT_EQ(w.ImageRecord->Picture(), StatePicture::RecDisable);
    EXPECT_EQ(w.ImageIsAOut->Picture(), StatePicture::Off);

    w.OpenOrClosePlayback();
    w.RBtnGenerator->setChecked(true);
    w.WatchDevicesAndStatus();
    EXPECT_EQ(w.ImageIsAOut->Picture(), StatePicture::On);
    EXPECT_TRUE(w.BtnRecord->isEnabled());
    EXPECT_EQ(w.ImageRecord->Picture(), StatePicture::RecOff);

    // A deleted recording is forgotten.
    TestEngine().recorder.file = TestEngine().folders.outputFolder + "/record999.wav";
    TestEngine().recorder.seconds = 3.0f;
    w.EditFile->setText("record999.wav");
    w.WatchDevicesAndStatus();
    EXPECT_TRUE(TestEngine().recorder.file.isEmpty());
    EXPECT_TRUE(w.EditFile->text().isEmpty());
    EXPECT_FLOAT_EQ(TestEngine().recorder.seconds, 0.0f);
}

}  // namespace

namespace {

// Input lost while the pump was held up longer than the capture backlog
// lasts: the meter panel says so while it happens, then the note goes.
TEST_F(MainWindowTest, LostInputIsShownInTheMeterPanelWhileItHappens) {
    CreateWindow();
    auto& w = *window;
    ASSERT_TRUE(TestEngine().devices.inputOpen[2]);
    w.WatchDevicesAndStatus();
    EXPECT_TRUE(w.LabInputLost->isHidden());
    {
        // All at once, with the pump held off: on a slow (sanitized) build the
        // advance itself takes long enough for pump ticks to drain it.
        std::lock_guard lock(TestEngine().lock);
        VirtualLoopback().Advance(5 * 44100);
    }
    // The pump notes the loss on its next tick; wait for it rather than for a
    // fixed time, which a slow (sanitized) build can overrun.
    WaitUntil(
        [] {
            std::lock_guard lock(TestEngine().lock);
            return TestEngine().samples.inputLostFrames[2] > 0;
        },
        std::chrono::seconds(5));
    w.WatchDevicesAndStatus();
    EXPECT_FALSE(w.LabInputLost->isHidden());
    // The exact amounts are held by the device tests with the pump stopped;
    // here: a loss, in seconds.
    const QString text = w.LabInputLost->text();
    ASSERT_TRUE(text.startsWith("Input lost: ") && text.endsWith(" s")) << text.toStdString();
    bool ok = false;
    const double seconds = text.mid(12, text.size() - 14).toDouble(&ok);
    EXPECT_TRUE(ok && seconds > 0.0 && seconds <= 5.0) << text.toStdString();
    for (int k = 0; k < 6; ++k) w.WatchDevicesAndStatus();
    EXPECT_TRUE(w.LabInputLost->isHidden());
}

}  // namespace

namespace {

// Every listed recording device can be chosen for input 1 and for input 2
// from the window as a user does it: input 1 by turning the generator off
// with its switch (input 1's controls are hidden while it is on), then the
// device picked in the input's list and opened.
TEST_F(MainWindowTest, EveryListedDeviceCanBeChosenForEitherInput) {
    CreateWindow();
    auto& w = *window;
    ASSERT_GE(TestEngine().devices.inputNames.size(), 2);
    ASSERT_TRUE(w.ChBoxGenerator->isVisibleTo(&w));
    w.ChBoxGenerator->click();
    ASSERT_FALSE(TestEngine().generator.on);
    for (int input = 1; input <= 2; ++input) {
        QComboBox* list = input == 1 ? w.CmbBoxAin1 : w.CmbBoxAin2;
        QPushButton* open = input == 1 ? w.BtnAIn1Open : w.BtnAIn2Open;
        ASSERT_TRUE(list->isVisibleTo(&w)) << "input " << input;
        ASSERT_TRUE(open->isVisibleTo(&w)) << "input " << input;
        ASSERT_EQ(list->count(), TestEngine().devices.inputNames.size());
        for (int device = 0; device < list->count(); ++device) {
            list->setCurrentIndex(device);
            emit list->activated(device);
            if (!TestEngine().devices.inputOpen[input]) open->click();
            EXPECT_TRUE(TestEngine().devices.inputOpen[input])
                << "input " << input << ", device " << device;
            EXPECT_EQ(
                input == 1 ? TestEngine().devices.inputDevice1 : TestEngine().devices.inputDevice2,
                device);
            EXPECT_EQ(TestEngine().devices.sourceName[input],
                      TestEngine().devices.inputNames[device]);
        }
    }
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();
}

}  // namespace
