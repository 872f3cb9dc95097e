// Opens the desktop's sound settings program on its playback or recording
// page, or says that none was found. UI thread.
#pragma once

#include "core/engine.h"

namespace tonalyx::ui {

enum class SoundSettingsPage { Playback, Capture };

inline constexpr char kNoSoundSettingsMessage[] =
    "No sound settings program was found.\r"
    "Install one (for example pavucontrol) to choose the sound devices.";

// Starts the first sound settings program found on PATH (through the
// engine's desktop). Returns false, after
// showing kNoSoundSettingsMessage, when there is none.
bool OpenSoundSettings(Engine& engine, SoundSettingsPage page);

}  // namespace tonalyx::ui
