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
using tonalyx::DeviceCaps;

// ---- Display settings -----------------------------------------------------

// The window the spectrum analyser applies to its 4096 samples before the
// transform. Rectangular is no window at all.
enum class AnalysisWindow : int32_t { Rectangular = 0, Hann = 1, BlackmanHarris = 2 };
extern AnalysisWindow SpectrumWindow;  // written under AudioLock, read by the pump

extern bool LogSpectrum[3];
extern bool SplitChannels[3];
extern bool MeterInDb;
extern int32_t ColorScheme;  // 1 dark, 2 light
extern float WaveTimeScale[3];
extern int32_t WaveAmpScale[3];
extern int32_t SpecFreqSpan[3];
extern int32_t SpecAmpScale[3];
// A pair of trace colours, 0x00BBGGRR: entry 0 serves the generator curves of the
// averaged spectrum, entries 1 and 2 the display panels (and the test curves).
struct TracePair {
    uint32_t Left = 0;
    uint32_t Right = 0;
};
extern uint32_t PlotBackground;  // 0x00BBGGRR
extern TracePair TraceColor[3];
extern int32_t PlotLeft, PlotRight, PlotTop, PlotBottom;
extern int32_t PlotQuarterRow, PlotMidRow, PlotThreeQuarterRow;
extern int32_t TestLeft, TestRight, TestTop, TestBottom;
extern bool RecBlink;

// ---- Recording ------------------------------------------------------------

extern bool Recording;
extern bool RecFromGenerator, RecFromInput1, RecFromInput2;
extern uint32_t RecStartTime;  // millisecond clock at start
extern float RecSeconds;
extern QString RecFile;

// ---- Tests ------------------------------------------------------------------

extern bool AverageRunning;
extern bool AverageShowGenerator, AverageShowDevice;
extern bool SweepRunning;
extern int32_t SweepCount;
extern float SweepFreqLeft[SweepTableSize], SweepFreqRight[SweepTableSize];
extern float SweepLevelLeft[SweepTableSize], SweepLevelRight[SweepTableSize];
extern bool LocalizationOn;
extern float PulseDelay;  // ms
extern float SoundSpeed;  // m/s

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
