#include "support/scratch_home.h"

#include <cstdlib>
#include <filesystem>

namespace {

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

struct ScratchHome {
    std::string originalHome = EnvironmentValue("HOME");
    std::string originalConfigHome = EnvironmentValue("XDG_CONFIG_HOME");
    std::string path;

    ScratchHome() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tonalyx-test-XXXXXX").string();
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

}  // namespace

const std::string& ScratchHomePath() { return Home().path; }
const std::string& OriginalHome() { return Home().originalHome; }
const std::string& OriginalConfigHome() { return Home().originalConfigHome; }
