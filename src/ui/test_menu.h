// The three items of the main window's "Tests" menu. UI thread.
#pragma once

#include "core/engine.h"

namespace tonalyx::ui {

class TestWindows;

// "Sine Sweep Test...": device warning, generator to sine, window shown.
void MenuSineSweep(Engine& engine, TestWindows& windows);
// "Spectrum Averaging Function...": window shown; no check, no change.
void MenuAveraging(TestWindows& windows);
// "Microphone Localization Test...": device warning, generator to pulses,
// window shown.
void MenuLocalization(Engine& engine, TestWindows& windows);

// The device warning of the sweep and localization items: nothing when the
// playback device and input 2 are both open, else a Yes/No question that
// names what is closed. Returns false when the user answers No.
bool ConfirmTestDevices(Engine& engine);

}  // namespace tonalyx::ui
