// Every test executable runs with a HOME and XDG_CONFIG_HOME of its own, made
// fresh before anything reads them and removed at exit, so that no test reads
// or writes the user's own settings file or music folder.
#pragma once

#include <string>

// Creates the scratch home (once) and points HOME and XDG_CONFIG_HOME at it;
// returns its path. The test main calls it before the application object
// exists; a helper may call it earlier.
const std::string& ScratchHomePath();
// What HOME and XDG_CONFIG_HOME were before the scratch home replaced them
// (empty when unset).
const std::string& OriginalHome();
const std::string& OriginalConfigHome();
