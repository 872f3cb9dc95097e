#include "temp_home.h"

#include <QFile>
#include <QSettings>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Runs before main(), that is before Qt caches any configuration path.
struct ScratchHome {
    std::string path;
    ScratchHome() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tonalyx-ui-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path = pattern;
        const std::string config = path + "/.config";
        std::filesystem::create_directories(config);
        setenv("HOME", path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        unsetenv("XDG_MUSIC_DIR");
    }
    ~ScratchHome() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

ScratchHome& Home() {
    static ScratchHome home;
    return home;
}

// Forces the scratch home into place at static-initialisation time.
[[maybe_unused]] const bool kHomeReady = !Home().path.empty();

}  // namespace

QString TempHome() {
    return QString::fromStdString(Home().path);
}

void ClearStoredSettings() {
    QSettings store(QSettings::IniFormat, QSettings::UserScope, "Quenwick", "Tonalyx");
    store.clear();
    store.sync();
}
