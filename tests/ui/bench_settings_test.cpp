// The bench settings kept beside the three stored values: a round trip
// through closing and starting again, a kept device that has gone, and the
// first start on the system's default device.
#include "main_window_fixture.h"

#include "audio/playback_output.h"
#include "audio/recording_input.h"
#include "ui/bench_settings.h"
#include "support/test_engine.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>

using namespace tonalyx::audio;
using namespace tonalyx::ui;
using namespace tonalyx;

namespace {

TEST_F(MainWindowTest, BenchSettingsSurviveARestart) {
    CreateWindow();
    window->CmbBoxAin1->setCurrentIndex(1);
    window->Input1DeviceChosen();
    window->CmbBoxAin2->setCurrentIndex(1);
    window->Input2DeviceChosen();
    window->LeftFrequencyEdit->setText("440");
    window->RightFrequencyEdit->setText("880");
    window->RBtnPulse->setChecked(true);
    window->TrBarTShift->setValue(40);
    window->TrBarP1Width->setValue(5);
    window->TrBarP2Width->setValue(7);
    window->TBarAY1->setValue(3);
    window->TBarAX2->setValue(5);
    window->TBarFX2->setValue(4);
    window->ChBoxDB->setChecked(false);
    window->ChBoxLn2->setChecked(false);
    window->TrBarVolume->setValue(30000);
    window->SwapColorScheme();  // light background
    TestEngine().measurements.soundSpeed = 343.0f;
    window->move(120, 80);
    const float timeScale2 = TestEngine().display.waveTimeScale[2];
    const float ampScale1 = TestEngine().display.waveAmpScale[1];

    window->close();
    window.reset();
    tonalyx::ClearEngine(TestEngine());
    CreateWindow();

    // The three values of the store, as before.
    EXPECT_EQ(TestEngine().display.colorScheme, 2);
    EXPECT_FLOAT_EQ(TestEngine().measurements.soundSpeed, 343.0f);
    // The devices, found again by name; input 2 opened on its kept device.
    EXPECT_EQ(TestEngine().devices.inputDevice1, 1);
    EXPECT_EQ(TestEngine().devices.inputDevice2, 1);
    EXPECT_EQ(window->CmbBoxAin2->currentText(), QString("Virtual Loopback Recording 2"));
    EXPECT_TRUE(TestEngine().devices.inputOpen[2]);
    // The generator.
    EXPECT_FLOAT_EQ(TestEngine().generator.freqLeft, 440.0f);
    EXPECT_FLOAT_EQ(TestEngine().generator.freqRight, 880.0f);
    EXPECT_TRUE(TestEngine().generator.wavePulse);
    EXPECT_TRUE(window->RBtnPulse->isChecked());
    EXPECT_EQ(window->TrBarTShift->value(), 40);
    EXPECT_EQ(TestEngine().generator.pulseShift, 882);
    EXPECT_EQ(TestEngine().generator.pulseWidthLeft, 5);
    EXPECT_EQ(TestEngine().generator.pulseWidthRight, 7);
    // The display and meter switches and the zoom.
    EXPECT_EQ(window->TBarAY1->value(), 3);
    EXPECT_EQ(window->TBarAX2->value(), 5);
    EXPECT_EQ(window->TBarFX2->value(), 4);
    EXPECT_FLOAT_EQ(TestEngine().display.waveTimeScale[2], timeScale2);
    EXPECT_FLOAT_EQ(TestEngine().display.waveAmpScale[1], ampScale1);
    EXPECT_FALSE(TestEngine().display.meterInDb);
    EXPECT_FALSE(TestEngine().display.logSpectrum[2]);
    EXPECT_TRUE(TestEngine().display.logSpectrum[1]);
    EXPECT_EQ(window->pos(), QPoint(120, 80));
    // The volume: on the trackbar at once, on the device when it opens.
    EXPECT_EQ(window->TrBarVolume->value(), 30000);
    window->OpenOrClosePlayback();
    ASSERT_TRUE(TestEngine().devices.outputOpen);
    EXPECT_EQ(GetOutputVolume(TestEngine()), 30000);
    EXPECT_EQ(window->TrBarVolume->value(), 30000);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();
}

TEST_F(MainWindowTest, KeptDeviceThatIsGoneFallsBackToTheDefault) {
    {
        QSettings store(QSettings::IniFormat, QSettings::UserScope, "Quenwick", "Tonalyx");
        store.beginGroup("Bench");
        // The virtual session's own device keys (the tests run on it).
        store.setValue("Virtual Recording Device 2", "USB Headset that was unplugged");
        store.setValue("Virtual Playback Device", "HDMI output that was unplugged");
        store.setValue("Frequency Left", "not a number");
        store.setValue("TBarAY1", "");
        store.sync();
    }
    CreateWindow();
    EXPECT_EQ(TestEngine().devices.inputDevice2, 0);
    EXPECT_TRUE(TestEngine().devices.inputOpen[2]);
    EXPECT_EQ(window->CmbBoxAin2->currentIndex(), 0);
    EXPECT_EQ(TestEngine().devices.outputDevice, 0);
    EXPECT_EQ(window->CmbBoxAOut->currentIndex(), 0);
    // Unreadable values leave the start values, quietly.
    EXPECT_FLOAT_EQ(TestEngine().generator.freqLeft, 10.0f);
    EXPECT_EQ(window->TBarAY1->value(), 7);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();
}

TEST_F(MainWindowTest, FirstStartOpensInputTwoOnTheFirstListedDevice) {
    CreateWindow();
    ASSERT_FALSE(TestEngine().devices.inputNames.isEmpty());
    EXPECT_EQ(TestEngine().devices.inputDevice2, 0);
    EXPECT_EQ(window->CmbBoxAin2->currentText(), TestEngine().devices.inputNames[0]);
    EXPECT_TRUE(TestEngine().devices.inputOpen[2]);
    EXPECT_TRUE(TestEngine().generator.waveSine);
}

// Nothing kept yet: a 1 kHz sine on both channels, and the playback device
// at 10 % volume (-20 dB) when it opens, whatever volume it had; once the
// user has chosen, the choice is kept.
TEST_F(MainWindowTest, FirstStartPlaysOneKilohertzAtTenPercentVolume) {
    CreateWindow();
    EXPECT_FLOAT_EQ(TestEngine().generator.freqLeft, 1000.0f);
    EXPECT_FLOAT_EQ(TestEngine().generator.freqRight, 1000.0f);
    EXPECT_EQ(window->LeftFrequencyEdit->text(), QString("1000"));
    EXPECT_EQ(window->TrBarVolume->value(), 6554);
    window->OpenOrClosePlayback();
    ASSERT_TRUE(TestEngine().devices.outputOpen);
    EXPECT_EQ(GetOutputVolume(TestEngine()), 6554);

    // The analyser starts with the Blackman-Harris window; the menu changes it.
    EXPECT_EQ(TestEngine().display.spectrumWindow, AnalysisWindow::BlackmanHarris);
    EXPECT_TRUE(window->menuWindowBlackmanHarris->isChecked());
    window->menuWindowHann->trigger();
    EXPECT_EQ(TestEngine().display.spectrumWindow, AnalysisWindow::Hann);

    window->LeftFrequencyEdit->setText("250");
    window->TrBarVolume->setValue(20000);
    window->close();
    window.reset();
    tonalyx::ClearEngine(TestEngine());
    CreateWindow();
    EXPECT_FLOAT_EQ(TestEngine().generator.freqLeft, 250.0f);
    EXPECT_FLOAT_EQ(TestEngine().generator.freqRight, 1000.0f);
    EXPECT_EQ(window->TrBarVolume->value(), 20000);
    EXPECT_EQ(TestEngine().display.spectrumWindow, AnalysisWindow::Hann);
    EXPECT_TRUE(window->menuWindowHann->isChecked());
}

// A session on the virtual devices keeps its device names apart: the names
// of the user's system devices survive it, and a normal start finds them.
TEST_F(MainWindowTest, FirstStartOfAVirtualSessionKeepsTheSystemDeviceNames) {
    {
        QSettings store(QSettings::IniFormat, QSettings::UserScope, "Quenwick", "Tonalyx");
        store.beginGroup("Bench");
        store.setValue("Recording Device 1", "Built-in Microphone");
        store.setValue("Recording Device 2", "USB Interface In");
        store.setValue("Playback Device", "USB Interface Out");
        store.sync();
    }
    CreateWindow();
    window->CmbBoxAin2->setCurrentIndex(1);
    window->Input2DeviceChosen();
    window->close();
    window.reset();

    EXPECT_EQ(ReadKeptDevices(TestEngine()).input2, QString("Virtual Loopback Recording 2"));
    UseVirtualAudio(TestEngine(), false);
    const KeptDevices system = ReadKeptDevices(TestEngine());
    UseVirtualAudio(TestEngine(), true, VirtualClock::Manual);
    EXPECT_EQ(system.input1, QString("Built-in Microphone"));
    EXPECT_EQ(system.input2, QString("USB Interface In"));
    EXPECT_EQ(system.output, QString("USB Interface Out"));
}

}  // namespace
