// The three settings that outlive a run (output folder, colour scheme, speed
// of sound), kept with QSettings as "Quenwick/Tonalyx" in INI format, and the
// lookup of the user's music folder. UI thread; reading happens before the
// pump starts, writing after the devices are closed.
#pragma once

#include "core/engine.h"

#include <QSettings>
#include <QStandardPaths>
#include <QString>

namespace tonalyx {

// Value names in the store.
inline constexpr char kSettingOutputFolder[] = "Output Folder";
inline constexpr char kSettingColor[] = "Color";
inline constexpr char kSettingSoundSpeed[] = "Sound Speed";

// The store itself (the INI file of "Quenwick/Tonalyx"), for the settings of
// the bench that are kept beside the three values under a group of their own.
QSettings SettingsStore();

// Sets ColorScheme = 1 and SoundSpeed = 340 m/s, then reads "Output Folder",
// "Color" and "Sound Speed" where present ("Sound Speed" rounded to a whole
// number, halves to even). A value that does not hold its type stops the
// reading with "Invalid data type for '<name>': <what is wrong>" in a
// message box, a speed that is no number above 0 m/s with "Invalid value for
// 'Sound Speed': <what is wrong>"; what was read before it stays. Returns
// false when that happened.
bool LoadSettings(Engine& engine);

// Writes OutputFolder as text, ColorScheme as an integer and SoundSpeed as an
// 8-byte little-endian IEEE double, in that order. When the store cannot be
// written, shows "Failed to set data for '<name>': <why>" and returns false.
bool SaveSettings(Engine& engine);

// Path of the user's special folder `location` (the music folder for the
// output folder), created if it is missing; empty when there is no such
// folder or it cannot be created.
QString SpecialFolderPath(QStandardPaths::StandardLocation location);

}  // namespace tonalyx
