#include "ui/sound_settings.h"

#include <QStringList>

namespace tonalyx::ui {

namespace {

struct SettingsProgram {
    const char* name;
    QStringList playbackArguments;
    QStringList recordingArguments;
};

// In order of preference. pavucontrol's tabs 3 and 4 are its output and input
// device pages.
const SettingsProgram kPrograms[] = {
    {"pavucontrol", {"--tab=3"}, {"--tab=4"}},
    {"pavucontrol-qt", {}, {}},
    {"gnome-control-center", {"sound"}, {"sound"}},
    {"kcmshell6", {"kcm_pulseaudio"}, {"kcm_pulseaudio"}},
    {"kcmshell5", {"kcm_pulseaudio"}, {"kcm_pulseaudio"}},
};

}  // namespace

bool OpenSoundSettings(Engine& engine, SoundSettingsPage page) {
    for (const SettingsProgram& program : kPrograms) {
        const QString path = engine.Desktop().FindProgram(program.name);
        if (path.isEmpty()) continue;
        engine.Desktop().StartProgram(path, page == SoundSettingsPage::Playback
                                                ? program.playbackArguments
                                                : program.recordingArguments);
        return true;
    }
    engine.Dialogs().ShowMessage(kNoSoundSettingsMessage);
    return false;
}

}  // namespace tonalyx::ui
