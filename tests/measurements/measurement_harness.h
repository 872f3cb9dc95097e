// Test harness of the measurement tests: a clean shared state with scripted
// dialogs and a temporary folder, and an engine on the virtual loopback with
// a hand-driven clock whose 20 ms pump ticks, 100 ms refresh steps and
// 500 ms status steps run in the order the program's timers give them.
#pragma once

#include "audio/virtual/virtual_loopback.h"
#include "core/dialogs.h"
#include "support/test_dialogs.h"
#include "ui/test_windows.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

// Shared state at its start values, decimal point ".", speed of sound 340,
// scripted dialogs installed, the three test windows created with their
// measurements and driver.
class MeasurementTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A path inside the test's temporary folder.
    QString TempPath(const QString& name) const { return dir.filePath(name); }
    // The test windows made afresh (as at a new program start).
    void RecreateTestWindows();

    TestDialogs dialogs;
    QTemporaryDir dir;
    std::unique_ptr<tonalyx::ui::TestWindows> testWindows;
};

// Additionally the device and analysis steps installed in the pump, the
// virtual devices restored with a manual clock and listed.
class VirtualEngineTest : public MeasurementTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the virtual playback device and recording device 0 as input 2.
    void OpenLoop();
    // Runs `ms` milliseconds of program time: every 20 ms the clock moves
    // on and the pump ticks; every 100 ms the refresh steps and every 500 ms
    // the status steps of the test windows run (the driver's beats, on the
    // program time), as the main window's timers would call them. Returns how
    // many status steps stored a sweep point.
    int Run(int ms);

    int64_t elapsedMs = 0;
};

// Lines of a text file split at CR LF (the last, empty piece dropped).
QStringList ReadLines(const QString& path);
