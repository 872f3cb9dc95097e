// Gives the test process a fresh HOME and XDG_CONFIG_HOME before anything
// reads them, so the settings store and the music folder live in a scratch
// directory that is removed at exit.
#pragma once

#include <QString>

// The scratch home directory of this test process.
QString TempHome();
// Removes the settings file, so the next read sees a first run.
void ClearStoredSettings();
