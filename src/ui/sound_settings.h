// Opens the desktop's sound settings program on its playback or recording
// page, or says that none was found. UI thread.
#pragma once

enum class SoundSettingsPage { Playback, Capture };

inline constexpr char kNoSoundSettingsMessage[] =
    "No sound settings program was found.\r"
    "Install one (for example pavucontrol) to choose the sound devices.";

// Starts the first sound settings program found on PATH. Returns false, after
// showing kNoSoundSettingsMessage, when there is none.
bool OpenSoundSettings(SoundSettingsPage page);
