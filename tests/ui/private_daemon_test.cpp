// The main window on the devices of a private sound server (PulseAudio, or
// PipeWire as TONALYX_AUDIO_SERVER says) that the tests kill and restart: a
// lost server is noticed, a recording on it is finished with a valid file,
// and once the server is back the devices open again without a restart of
// the program.
#include "audio/audio_backend.h"
#include "audio/playback_output.h"
#include "audio/recording_input.h"
#include "core/dialogs.h"
#include "support/test_dialogs.h"
#include "core/settings_store.h"
#include "core/engine.h"
#include "support/private_pulse.h"
#include "support/wait_until.h"
#include "temp_home.h"
#include "ui/main_window.h"
#include "ui/state_images.h"
#include "support/test_engine.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>

using namespace tonalyx::audio;
using namespace tonalyx::ui;

namespace {

PrivatePulseDaemon* Daemon = nullptr;

const QString kInputsChanged = "Number of Input Audio Devices\rhas changed!";
const QString kOutputsChanged = "Number of Output Audio Devices\rhas changed!";

// Data bytes of a finished WAVE file, or -1 when its header does not
// describe exactly what it holds.
qint64 ValidWaveData(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 44 || !bytes.startsWith("RIFF")) return -1;
    const auto data = qFromLittleEndian<quint32>(bytes.constData() + 40);
    const auto riff = qFromLittleEndian<quint32>(bytes.constData() + 4);
    if (data != static_cast<quint32>(bytes.size() - 44) || riff != data + 36) return -1;
    return data;
}

constexpr qint64 BlockBytes = 17640;  // 0.1 s of 44.1 kHz 16-bit stereo
constexpr std::chrono::seconds ServerLimit{5};

// Waits until the layer lists the loop's devices again (it reconnects by
// itself after the server is back).
bool WaitForDevices() {
    return WaitUntil(
        [] { return FindPulseDevice(true, "mic1") >= 0 && FindPulseDevice(false, "loop") >= 0; },
        ServerLimit);
}

// Waits until a recording's file holds at least `bytes` of sound.
bool WaitForRecorded(const QString& file, qint64 bytes) {
    return WaitUntil([&] { return QFile(file).size() - 44 >= bytes; }, ServerLimit);
}

class PrivateDaemonTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        Daemon = new PrivatePulseDaemon;
        ASSERT_TRUE(Daemon->Start());
    }
    static void TearDownTestSuite() {
        delete Daemon;
        Daemon = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        tonalyx::ClearEngine(TestEngine());
        TestEngine().SetDialogs(&dialogs);
        UseVirtualAudio(TestEngine(), false);
        ClearStoredSettings();
        LoadSettings(TestEngine());
        window = std::make_unique<MainWindow>(TestEngine());
        window->RefreshTimer->stop();
        window->StatusTimer->stop();
        TestEngine().folders.outputFolder = folder_.path();
    }
    void TearDown() override {
        window->close();
        window.reset();
        TestEngine().SetDialogs(nullptr);
        ClearStoredSettings();
    }
    // Chooses the system device named `id` for input 2 (opening it).
    void UseInput2(const QByteArray& id) {
        const int device = FindPulseDevice(true, id);
        ASSERT_GE(device, 0);
        if (TestEngine().devices.inputOpen[2]) window->OpenOrCloseInput2();  // closes it
        window->CmbBoxAin2->setCurrentIndex(device);
        window->Input2DeviceChosen();  // as the user's pick runs it
        window->OpenOrCloseInput2();
        ASSERT_TRUE(TestEngine().devices.inputOpen[2]) << dialogs.messages.join("|").toStdString();
    }
    // Records input 2 until its file holds a block and stops; returns the file.
    QString RecordInput2() {
        window->WatchDevicesAndStatus();
        window->RBtnRecDev2->setChecked(true);
        window->WatchDevicesAndStatus();
        window->StartOrStopRecording();
        EXPECT_TRUE(WaitForRecorded(TestEngine().recorder.file, BlockBytes));
        window->StartOrStopRecording();
        return TestEngine().recorder.file;
    }

    QTemporaryDir folder_;
    TestDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

// Three times: the server is killed while input 2 records and the playback
// device plays; the watch closes both with their messages, finishes the
// recording (its file valid, holding what came before the loss), and after
// the server is back both open and record again.
TEST_F(PrivateDaemonTest, ServerKilledMidRecordingThenBackWorksAgain) {
    for (int trial = 0; trial < 3; ++trial) {
        SCOPED_TRACE(trial);
        dialogs.messages.clear();
        UseInput2("mic1");
        const int loop = FindPulseDevice(false, "loop");
        ASSERT_GE(loop, 0);
        window->CmbBoxAOut->setCurrentIndex(loop);
        window->PlaybackDeviceChosen();
        window->OpenOrClosePlayback();
        ASSERT_TRUE(TestEngine().devices.outputOpen);

        window->WatchDevicesAndStatus();
        window->RBtnRecDev2->setChecked(true);
        window->WatchDevicesAndStatus();
        window->StartOrStopRecording();
        ASSERT_EQ(window->BtnRecord->text(), QString("Stop"));
        const QString file = TestEngine().recorder.file;
        ASSERT_TRUE(WaitForRecorded(file, 2 * BlockBytes));
        const qint64 before = QFile(file).size() - 44;

        Daemon->Kill();
        // The layer has seen the server go: both streams broke, the lists are empty.
        EXPECT_TRUE(WaitUntil(
            [] {
                return InputBroken(TestEngine(), 2) && OutputBroken(TestEngine()) &&
                       FindPulseDevice(true, "mic1") < 0 && FindPulseDevice(false, "loop") < 0;
            },
            ServerLimit));
        window->WatchDevicesAndStatus();
        EXPECT_FALSE(TestEngine().devices.inputOpen[2]);
        EXPECT_FALSE(TestEngine().devices.outputOpen);
        EXPECT_EQ(window->BtnAIn2Open->text(), QString("Open"));
        EXPECT_EQ(window->BtnWOutOpen->text(), QString("Open"));
        EXPECT_EQ(window->BtnRecord->text(), QString("Record"));
        EXPECT_EQ(dialogs.messages,
                  (QStringList{kInputsChanged,
                               "Recording stopped: the recording device was lost.\rThe file \"" +
                                   file + "\" holds what was recorded until then.",
                               kOutputsChanged}));
        const qint64 data = ValidWaveData(file);
        EXPECT_GE(data, before);
        EXPECT_EQ(data % BlockBytes, 0);

        // Back: the layer reconnects by itself and lists the devices again;
        // the watch's next tick sees the playback devices come back (their
        // message, as for any change of their number) and nothing of the
        // inputs, which it has closed.
        ASSERT_TRUE(Daemon->Start());
        ASSERT_TRUE(WaitForDevices());
        dialogs.messages.clear();
        window->WatchDevicesAndStatus();
        EXPECT_EQ(dialogs.messages, QStringList{kOutputsChanged});
        dialogs.messages.clear();
        UseInput2("mic1");
        window->CmbBoxAOut->setCurrentIndex(FindPulseDevice(false, "loop"));
        window->PlaybackDeviceChosen();
        window->OpenOrClosePlayback();
        EXPECT_TRUE(TestEngine().devices.outputOpen) << dialogs.messages.join("|").toStdString();
        const QString again = RecordInput2();
        EXPECT_GE(ValidWaveData(again), BlockBytes);
        EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
        window->OpenOrClosePlayback();  // close
    }
}

// The recording source of input 2 unloaded and loaded again within a
// moment, with the server moving the stream to another source meanwhile:
// the watch takes it for the device vanishing (its message, the recording
// finished) and never records another device under the old name.
class QuickSwap : public PrivateDaemonTest, public ::testing::WithParamInterface<double> {};

TEST_P(QuickSwap, StreamMovedAwayCountsAsTheDeviceVanishing) {
    // PulseAudio moves the streams of a vanished device only with this
    // module; PipeWire (WirePlumber) does it by itself.
    if (!OnPipeWire()) QProcess::execute("pactl", {"load-module", "module-rescue-streams"});
    for (int trial = 0; trial < 8; ++trial) {
        SCOPED_TRACE(trial);
        dialogs.messages.clear();
        UseInput2("mic2");
        window->WatchDevicesAndStatus();
        window->RBtnRecDev2->setChecked(true);
        window->WatchDevicesAndStatus();
        window->StartOrStopRecording();
        const QString file = TestEngine().recorder.file;
        ASSERT_TRUE(WaitForRecorded(file, BlockBytes));
        const QString swap =
            QStringLiteral(
                "m=$(pactl list short modules | awk '/source_name=mic2/{print $1}'); "
                "pactl unload-module $m && sleep %1 && "
                "pactl load-module module-remap-source source_name=mic2 "
                "source_properties=device.description=mic2 master=loop.monitor channels=2 "
                "channel_map=front-left,front-right master_channel_map=front-right,front-left")
                .arg(GetParam());
        ASSERT_EQ(QProcess::execute("sh", {"-c", swap + " >/dev/null"}), 0);
        // The stream has broken, and mic2 is listed again for the next trial.
        EXPECT_TRUE(WaitUntil(
            [] { return InputBroken(TestEngine(), 2) && FindPulseDevice(true, "mic2") >= 0; },
            ServerLimit));
        window->WatchDevicesAndStatus();
        EXPECT_FALSE(TestEngine().devices.inputOpen[2]);
        EXPECT_EQ(window->BtnAIn2Open->text(), QString("Open"));
        EXPECT_EQ(window->BtnRecord->text(), QString("Record"));
        ASSERT_GE(dialogs.messages.size(), 2);
        EXPECT_EQ(dialogs.messages[0], kInputsChanged);
        EXPECT_TRUE(dialogs.messages[1].startsWith("Recording stopped: the recording device"));
        EXPECT_GE(ValidWaveData(file), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Delays, QuickSwap, ::testing::Values(0.05, 0.25));

// The program itself stopped (SIGSTOP) during a recording of input 2, then
// continued: nothing of the input is lost, the file is as long as the time
// the recording ran.
class ProcessStopped : public PrivateDaemonTest, public ::testing::WithParamInterface<double> {};

TEST_P(ProcessStopped, RecordingLosesNothing) {
    UseInput2("mic1");
    window->WatchDevicesAndStatus();
    window->RBtnRecDev2->setChecked(true);
    window->WatchDevicesAndStatus();
    window->StartOrStopRecording();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(WaitForRecorded(TestEngine().recorder.file, BlockBytes));
    // A helper process stops and continues this one; this thread sleeps
    // through the stop (the stop is what is tested).
    QProcess::startDetached("sh", {"-c", QStringLiteral("kill -STOP %1; sleep %2; kill -CONT %1")
                                             .arg(QCoreApplication::applicationPid())
                                             .arg(GetParam())});
    QThread::msleep(static_cast<unsigned long>(GetParam() * 1000) + 300);
    // Then the capture catches up with the time that passed.
    const auto recordedSeconds = [] {
        return (QFile(TestEngine().recorder.file).size() - 44) / 176400.0;
    };
    WaitUntil([&] { return recordedSeconds() > clock.elapsed() / 1000.0 - 0.25; }, ServerLimit);
    window->WatchDevicesAndStatus();
    window->StartOrStopRecording();
    const double ran = clock.elapsed() / 1000.0;
    const double recorded = ValidWaveData(TestEngine().recorder.file) / 176400.0;
    std::printf("stopped %.1f s: ran %.2f s, recorded %.2f s, messages: %s\n", GetParam(), ran,
                recorded, qPrintable(dialogs.messages.join("|")));
    EXPECT_GT(recorded, ran - 0.35);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Seconds, ProcessStopped, ::testing::Values(0.5, 1.0, 2.0));

}  // namespace
