// The way in to the working state while its uses move to their owners: the
// engine (core/engine.h) and the block format's constants, the engine's
// names in the global namespace, and the current engine's two resets.
//
// Every subsystem's state is a member of the engine the window's program or
// the command-line runner created; code that no owner yet reaches with a
// reference takes the current one (CurrentEngine()). Touched by the pump
// thread and the UI thread under AudioLock (audio_lock.h).
//
// Arrays indexed by source, panel or input (1..2) have an unused entry 0, so
// the index in the code is the number the user sees. Buffer slots and device
// numbers count from 0.
#pragma once

#include "core/block_format.h"
#include "core/engine.h"

using tonalyx::AnalysisWindow;
using tonalyx::CurrentEngine;
using tonalyx::DeviceCaps;
using tonalyx::Engine;
using tonalyx::TracePair;

// Puts the current engine back to its blank values (zero, false, empty), as
// a fresh engine has them. Takes AudioLock.
void ResetSharedState();

// Gives the current engine the start values that the main window's creation
// sets (generator, scales, format, levels); the settings-store values and the
// devices are left alone. Takes AudioLock.
void SetStartValues();

// ---- Transitional: the current engine's seams, until every caller has its
// engine ---------------------------------------------------------------------

#include "core/number_format.h"

inline DialogSeam& Dialogs() { return CurrentEngine().Dialogs(); }
inline void SetDialogs(DialogSeam* seam) { CurrentEngine().SetDialogs(seam); }
inline PumpSteps& InstalledPumpSteps() { return CurrentEngine().pumpSteps; }
inline QString FixedText(double value, int decimals) {
    return FixedText(value, decimals, CurrentEngine().folders.decimalSeparator);
}
inline QChar DecimalSeparator() { return CurrentEngine().folders.decimalSeparator; }
inline TypedNumber ReadTypedNumber(const QString& text) {
    return ReadTypedNumber(text, DecimalSeparator());
}
inline void InitFormatSettings() { InitFormatSettings(CurrentEngine()); }
inline void SetDecimalSeparator(QChar separator) {
    SetDecimalSeparator(CurrentEngine(), separator);
}
inline void BlockPump() { BlockPump(CurrentEngine()); }
inline void StartPumpTimer() { StartPumpTimer(CurrentEngine()); }
inline void StopPumpTimer() { StopPumpTimer(CurrentEngine()); }
