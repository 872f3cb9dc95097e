// Test main: a scratch HOME (support/scratch_home.h), then a QApplication on
// the offscreen platform (fonts, images and widgets work without a display),
// then every GoogleTest test on the executable's engine, failing any that
// meets a dialog it did not script. The one test here runs in every test
// executable: it checks that executable's own isolation.
#include "core/engine.h"
#include "support/scratch_home.h"
#include "support/test_dialogs.h"
#include "support/test_engine.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

bool Under(const std::string& path, const std::string& folder) {
    return !folder.empty() && path.rfind(folder + "/", 0) == 0;
}

// The settings file and the music folder of this process lie in its scratch
// home, never under the HOME or XDG_CONFIG_HOME the tests were started with.
TEST(TestIsolation, SettingsAndMusicFolderLieInTheScratchHome) {
    const QSettings store(QSettings::IniFormat, QSettings::UserScope, "Quenwick", "Tonalyx");
    const std::string settings = store.fileName().toStdString();
    const std::string music =
        QStandardPaths::writableLocation(QStandardPaths::MusicLocation).toStdString();
    for (const std::string& path : {settings, music}) {
        EXPECT_TRUE(Under(path, ScratchHomePath())) << path;
        for (const std::string& users : {OriginalHome(), OriginalConfigHome()}) {
            if (!Under(ScratchHomePath(), users)) {
                EXPECT_FALSE(Under(path, users)) << path;
            }
        }
    }
}

// The offscreen platform with one 1920 x 1080 screen at 96 dpi (its own
// default is 800 x 600, smaller than the main window's least size).
void UseOffscreenScreen() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::string(platform) != "offscreen") return;
    const std::string config = ScratchHomePath() + "/offscreen-screen.json";
    if (FILE* file = std::fopen(config.c_str(), "w")) {
        std::fputs(R"({"screens": [{"name": "Test", "x": 0, "y": 0, "width": 1920, )"
                   R"("height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})",
                   file);
        std::fclose(file);
    }
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
}

// The executable's engine, set by main for its whole run.
tonalyx::Engine* SharedEngine = nullptr;

}  // namespace

tonalyx::Engine& TestEngine() { return *SharedEngine; }

int main(int argc, char** argv) {
    ScratchHomePath();
    UseOffscreenScreen();
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    // The tests of this executable share one engine (support/test_engine.h).
    // A dialog met while no test installed dialogs of its own, and the test
    // did not script, fails that test.
    const auto engine = std::make_unique<tonalyx::Engine>();
    SharedEngine = engine.get();
    SharedEngine->unscripted.onUnscripted = &FailOnUnscriptedDialog;
    return RUN_ALL_TESTS();
}
