// The main window's sample rate: the kept rate at start, shown in the
// playback panel and the menu; a change from the menu, which opens the open
// devices again at the new rate; the refusal while a measurement runs; the
// generator's controls at the rate.
#include "main_window_fixture.h"

#include "measurements/spectrum_average.h"

#include <QAction>
#include <QtEndian>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <chrono>

using namespace tonalyx::audio;
using namespace tonalyx::ui;

namespace {

void KeepRate(int rate) {
    QSettings store(QSettings::IniFormat, QSettings::UserScope, "Quenwick", "Tonalyx");
    store.setValue("Bench/Waveform", "Sine");
    store.setValue("Bench/Sample Rate", QString::number(rate));
    store.sync();
}

QString KeptRate() {
    QSettings store(QSettings::IniFormat, QSettings::UserScope, "Quenwick", "Tonalyx");
    return store.value("Bench/Sample Rate").toString();
}

QAction* RateItem(MainWindow& w, uint32_t rate) {
    for (QAction* item : w.menuSampleRate)
        if (item->data().toUInt() == rate) return item;
    return nullptr;
}

uint32_t EngineRate() {
    std::lock_guard lock(TestEngine().lock);
    return TestEngine().format.sampleRate;
}

TEST_F(MainWindowTest, StartsAtTheKeptRateAndTheGeneratorFollowsIt) {
    KeepRate(48000);
    CreateWindow();
    auto& w = *window;
    EXPECT_EQ(EngineRate(), 48000u);
    EXPECT_EQ(VirtualLoopback().FixedRate(), 48000u);
    EXPECT_EQ(w.LabSampleRate->text(), QString("48000 Hz"));
    ASSERT_NE(RateItem(w, 48000), nullptr);
    EXPECT_TRUE(RateItem(w, 48000)->isChecked());
    EXPECT_FALSE(RateItem(w, 44100)->isChecked());
    // Input 2, opened at start, runs at the rate.
    EXPECT_TRUE(TestEngine().devices.inputOpen[2]);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();

    // 50 ms of shift are 2400 samples; the readouts show ms of the rate.
    w.TrBarTShift->setValue(100);
    EXPECT_EQ(TestEngine().generator.pulseShift, 2400);
    w.TrBarTShift->setValue(1);
    EXPECT_EQ(TestEngine().generator.pulseShift, 24);
    w.RefreshDisplay();
    EXPECT_EQ(w.LabEditTShift->text(), QString("0.50"));
    EXPECT_EQ(w.LabEditP1Width->text(), QString("0.021"));
    // Up to half the rate the generator takes a frequency.
    w.LeftFrequencyEdit->setText("23990");
    EXPECT_FLOAT_EQ(TestEngine().generator.freqLeft, 23990.0f);
    w.LeftFrequencyEdit->setText("24010");
    emit w.LeftFrequencyEdit->editingFinished();
    EXPECT_EQ(dialogs.messages, QStringList{"A frequency must lie between 0 and 24000 Hz."});
}

TEST_F(MainWindowTest, AChangeOfRateOpensTheOpenDevicesAgainAtItAndIsKept) {
    KeepSomeBench();
    CreateWindow();
    auto& w = *window;
    EXPECT_EQ(EngineRate(), 44100u);
    EXPECT_EQ(w.LabSampleRate->text(), QString("44100 Hz"));
    w.OpenOrClosePlayback();
    ASSERT_TRUE(TestEngine().devices.outputOpen);
    ASSERT_TRUE(TestEngine().devices.inputOpen[2]);

    RateItem(w, 96000)->trigger();
    EXPECT_EQ(EngineRate(), 96000u);
    EXPECT_EQ(VirtualLoopback().FixedRate(), 96000u);
    EXPECT_EQ(TestEngine().format.blockFrames, 9600);
    EXPECT_TRUE(TestEngine().devices.outputOpen);
    EXPECT_TRUE(TestEngine().devices.inputOpen[2]);
    EXPECT_EQ(w.LabSampleRate->text(), QString("96000 Hz"));
    EXPECT_TRUE(RateItem(w, 96000)->isChecked());
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();

    // A recording of input 2 takes blocks of the new rate.
    const QString file = RecordBlocksOfInput2(3, 9600);
    ASSERT_FALSE(file.isEmpty());
    // No change of rate while the recording runs.
    RateItem(w, 48000)->trigger();
    EXPECT_EQ(EngineRate(), 96000u);
    EXPECT_TRUE(RateItem(w, 96000)->isChecked());
    EXPECT_EQ(
        dialogs.messages,
        QStringList{"The sample rate cannot change while the recording runs: stop it first."});
    w.StartOrStopRecording();
    QFile wave(file);
    ASSERT_TRUE(wave.open(QIODevice::ReadOnly));
    const QByteArray header = wave.read(44);
    ASSERT_EQ(header.size(), 44);
    EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 24), 96000u);
    EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 40) % 38400, 0u);

    window->close();
    EXPECT_EQ(KeptRate(), QString("96000"));
}

TEST_F(MainWindowTest, NoChangeOfRateWhileTheAveragingRuns) {
    CreateWindow();
    auto& w = *window;
    tonalyx::measurements::SpectrumAveraging averaging(TestEngine());
    averaging.Start(0);
    RateItem(w, 88200)->trigger();
    EXPECT_EQ(EngineRate(), 44100u);
    EXPECT_TRUE(RateItem(w, 44100)->isChecked());
    EXPECT_EQ(dialogs.messages, QStringList{"The sample rate cannot change while the spectrum "
                                            "averaging runs: stop it first."});
    averaging.Stop();
    EXPECT_TRUE(w.ChangeSampleRate(88200));
    EXPECT_EQ(EngineRate(), 88200u);
    EXPECT_EQ(TestEngine().format.maxBin, 929);
}

}  // namespace
