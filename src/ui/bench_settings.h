// The settings of the bench kept between runs beside the three stored values,
// in the same INI file under the group "Bench": the devices chosen (by name),
// the generator's frequencies, waveform, pulses and volume, the display
// switches and zoom positions, and the windows' positions. The device names of
// a session on the virtual devices are kept apart from the system devices'. A value that is
// missing or unreadable is left at its start value, without a message.
// UI thread: read at start-up, written when the main window closes.
#pragma once

#include "core/engine.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace tonalyx::ui {

class MainWindow;
class TestWindows;

struct KeptDevices {
    QString input1, input2, output;  // names; empty when none was kept
};

// The kept names, of the virtual devices' session when the engine uses them.
KeptDevices ReadKeptDevices(const Engine& engine);
// The sample rate kept from the last run; 0 when none is kept or it is not
// one the program runs at.
uint32_t ReadKeptSampleRate();
// Index of `name` in `names`; 0 (the first device listed, the system's
// default) when the name is empty or the device is gone.
int DeviceIndexByName(const QStringList& names, const QString& name);

// Sets the controls of `main` from the kept values, through their handlers,
// and puts the main window at its kept position; at the first start (nothing
// kept) sets 1 kHz on both channels and the volume to 10 %. Returns whether a
// playback volume is to be applied when the playback device opens (kept, or
// the first start's).
bool RestoreBenchControls(Engine& engine, MainWindow& main);
// Puts each test window at its kept position.
void RestoreTestWindowPlaces(TestWindows& windows);
// Writes the group from the controls and the windows.
void SaveBenchSettings(const Engine& engine, const MainWindow& main);

}  // namespace tonalyx::ui
