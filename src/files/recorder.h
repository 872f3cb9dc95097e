// The recorder panel's logic without its widgets: starting and stopping a WAVE
// recording, the readouts the panel shows, the pump steps that append blocks,
// and the messages of a recording that stopped itself. UI thread, except the
// installed pump steps, which run on the pump thread with the engine's lock
// held.
#pragma once

#include "core/engine.h"

#include <QString>

namespace tonalyx::files {

// Which picture the recorder's indicator (ImageRecord) shows.
enum class RecordIndicator { On, Off, Disabled };

// What a click on the record button did.
enum class RecordClickOutcome {
    Started,     // a recording runs now
    Stopped,     // the running recording was finished
    NotStarted,  // no free file name or the file could not be created (message shown)
};

// The record button's click (StartOrStopRecording): takes the checked states of the
// three source buttons (RBtnGenerator, RBtnRecDev1, RBtnRecDev2). Starts a
// recording when none runs, else stops it. Takes the engine's lock for its
// work on the shared state and shows any message through the dialog seam
// after releasing it. Afterwards the panel shows RecordButtonCaption(),
// RecordFileDisplayName() in EditFile and RecordLengthText() in LabEditTime.
RecordClickOutcome RecordButtonClick(Engine& engine, bool generatorChecked, bool input1Checked,
                                     bool input2Checked);

// A recording still running when the main window closes is finished as a
// stop does, so the file is complete; call it before the devices close.
// Returns true when a recording was finished.
bool FinishRecordingAtClose(Engine& engine);

// A recording of input n whose device was lost (its stream failed) is
// finished as a stop does. Returns the message to show after the lock is
// released, or empty when no such recording ran.
QString FinishRecordingOfLostInput(Engine& engine, int n);

// "Stop" while a recording runs, else "Record". A recording can stop itself
// (write failure, size limit), so the panel refreshes this on its timer.
QString RecordButtonCaption(Engine& engine);

// The indicator for the status timer: On while recording (also when the
// source's button went with its device), else Off when a source is chosen,
// Disabled when none is.
RecordIndicator RecordIndicatorState(Engine& engine, bool sourceChosen);

// The file name of RecFile without its folder (EditFile); empty when none.
QString RecordFileDisplayName(const Engine& engine);

// Display refresh step: while recording, RecSeconds = elapsed time since the
// start by the millisecond clock (the engine's lock only to read whether it
// records).
void UpdateRecordSeconds(Engine& engine);

// FormatRecordLength(RecSeconds), for LabEditTime ("Length").
QString RecordLengthText(const Engine& engine);

// Status timer step: when no recording runs and RecFile names a file that no
// longer exists, RecFile is emptied and RecSeconds set to 0. Returns true
// when it did so (the panel then empties EditFile).
bool ForgetVanishedRecordFile(Engine& engine);

// A message of a recording that stopped itself on the pump thread (a write
// failed, the WAVE size limit was reached), or empty when there is none. Each
// message is returned once. Takes the engine's lock briefly.
QString TakeRecorderMessage(Engine& engine);
// Takes the pending message, if any, and shows it through the dialog seam.
// Call from a window timer with the engine's lock not held.
void ShowRecorderMessage(Engine& engine);

// The length as hh:mm:ss, seconds rounded half to even, with the carries.
QString FormatRecordLength(double seconds);

// Fills RecordCaptureBlock, AppendRecordBlock and GeneratorBlockReady of the
// engine's pump steps.
void InstallRecorderPumpSteps(Engine& engine);

}  // namespace tonalyx::files
