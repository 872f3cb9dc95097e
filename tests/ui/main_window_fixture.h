// A main window on the virtual loopback devices (clock advanced by hand),
// with scripted dialogs and desktop, its timers stopped so the tests run the
// ticks themselves. Settings and the music folder live in a scratch HOME.
#pragma once

#include "audio/audio_backend.h"
#include "audio/virtual/virtual_loopback.h"
#include "core/dialogs.h"
#include "support/test_dialogs.h"
#include "core/number_format.h"
#include "core/settings_store.h"
#include "core/engine.h"
#include "temp_home.h"
#include "ui/desktop_seam.h"
#include "ui/labeled_edit.h"
#include "ui/main_window.h"
#include "ui/state_images.h"
#include "support/test_engine.h"
#include "support/wait_until.h"

#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tonalyx::ClearEngine(TestEngine());
        TestEngine().SetDialogs(&dialogs);
        TestEngine().SetDesktop(&desktop);
        tonalyx::audio::UseVirtualAudio(TestEngine(), true, tonalyx::audio::VirtualClock::Manual);
        tonalyx::audio::VirtualLoopback().Restore();
        ClearStoredSettings();
    }

    // Something of the bench kept from an earlier run, so that the window
    // starts with the designed start values (10 and 20 Hz) rather than those
    // of a very first start (1 kHz, 10 % volume).
    static void KeepSomeBench() {
        QSettings store(QSettings::IniFormat, QSettings::UserScope, "Quenwick", "Tonalyx");
        store.setValue("Bench/Waveform", "Sine");
        store.sync();
    }

    // Program start steps 3 and 4: settings, then the window.
    void CreateWindow() {
        LoadSettings(TestEngine());
        window = std::make_unique<tonalyx::ui::MainWindow>(TestEngine());
        window->RefreshTimer->stop();
        window->StatusTimer->stop();
        SetDecimalSeparator(TestEngine(), '.');
    }

    // Starts a recording of input 2 into the scratch HOME and moves the clock
    // `blocks` blocks of `blockFrames` frames, waiting each time until the
    // pump (on its own thread) has appended the block. Returns the file's
    // path, or an empty one (with a failure) when the recording did not start.
    QString RecordBlocksOfInput2(int blocks, int blockFrames) {
        auto& w = *window;
        TestEngine().folders.outputFolder = TempHome();
        w.WatchDevicesAndStatus();
        w.RBtnRecDev2->setChecked(true);
        w.WatchDevicesAndStatus();
        w.StartOrStopRecording();
        if (w.BtnRecord->text() != QString("Stop")) {
            ADD_FAILURE() << "the recording did not start";
            return {};
        }
        const QString file = TestEngine().recorder.file;
        const qint64 blockBytes = qint64(blockFrames) * 4;
        for (int k = 1; k <= blocks; ++k) {
            tonalyx::audio::VirtualLoopback().Advance(blockFrames);
            EXPECT_TRUE(WaitUntil([&] { return QFile(file).size() - 44 >= k * blockBytes; },
                                  std::chrono::seconds(5)))
                << "block " << k;
        }
        return file;
    }

    void TearDown() override {
        if (window) {
            window->close();
            window.reset();
        }
        tonalyx::audio::VirtualLoopback().Restore();
        TestEngine().SetDialogs(nullptr);
        TestEngine().SetDesktop(nullptr);
        ClearStoredSettings();
    }

    TestDialogs dialogs;
    tonalyx::ui::ScriptedDesktop desktop;
    std::unique_ptr<tonalyx::ui::MainWindow> window;
};
