// The analyser's process-wide working state: every variable that more than one
// subsystem reads or writes, with its start value. Touched by the pump thread
// and the UI thread; see the locking rules below and in audio_lock.h.
//
// Arrays indexed by source, panel or input (1..2) have an unused entry 0, so
// the index in the code is the number the user sees. Buffer slots and device
// numbers count from 0.
#pragma once

#include "core/block_format.h"
#include "core/engine.h"

#include <QChar>
#include <QString>

#include <cstdint>
#include <vector>

// ---- The engine -------------------------------------------------------------

// The format and the pump's cycle are members of the engine (core/engine.h);
// the variables below move into it subsystem by subsystem. Until every use
// is reached by its owner, code reaches the engine through CurrentEngine().
using tonalyx::CurrentEngine;
using tonalyx::Engine;
using tonalyx::TracePair;
using tonalyx::AnalysisWindow;
using tonalyx::DeviceCaps;

// ---- Folders and texts ------------------------------------------------------

extern QString OutputFolder;
extern QString OldFolder;
extern QChar ListSeparator;  // field separator of exported tables
extern QString ExportFileName, TestTimeStamp;
extern uint16_t Mp3BitRate;
extern QChar Mp3Mode;
extern QString Mp3FileName, Mp3CommandLine;

// Puts every variable and the current engine back to its process-start value
// (zero, false, empty), as a fresh process would see it. For tests; takes
// AudioLock.
void ResetSharedState();

// Sets the start values that the main window's creation gives the state and
// the current engine (generator, scales, format, levels); the settings-store
// values and the devices are left alone. Takes AudioLock.
void SetStartValues();
