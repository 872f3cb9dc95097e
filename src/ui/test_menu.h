// The three items of the main window's "Tests" menu and the creation of the
// test windows at program start. UI thread.
#pragma once

#include "core/engine.h"

class QWidget;

// Creates the three test windows, hidden (TheSweepWindow, TheAverageWindow,
// TheLocalizationWindow) on `engine`. Call once at start, after the engine's
// start values.
void CreateTestWindows(tonalyx::Engine& engine);
// Destroys them at program end.
void DestroyTestWindows();

// "Sine Sweep Test...": device warning, generator to sine, window shown.
void MenuSineSweep(tonalyx::Engine& engine);
// "Spectrum Averaging Function...": window shown; no check, no change.
void MenuAveraging();
// "Microphone Localization Test...": device warning, generator to pulses,
// window shown.
void MenuLocalization(tonalyx::Engine& engine);

// The device warning of the sweep and localization items: nothing when the
// playback device and input 2 are both open, else a Yes/No question that
// names what is closed. Returns false when the user answers No.
bool ConfirmTestDevices(tonalyx::Engine& engine);
