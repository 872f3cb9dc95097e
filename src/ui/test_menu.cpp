// The "Tests" menu items.
#include "test_menu.h"

#include "core/dialogs.h"
#include "core/engine.h"
#include "measurements/test_signal.h"
#include "ui/localization_window.h"
#include "ui/sine_sweep_window.h"
#include "ui/spectrum_average_window.h"
#include "ui/test_windows.h"

using namespace tonalyx::measurements;

namespace tonalyx::ui {

// Collects one line for each closed device, so with both closed a single question names both
// before "Continue?".
bool ConfirmTestDevices(Engine& engine) {
    QString text;
    if (!engine.devices.outputOpen) text = QStringLiteral("Playback device is not opened!\r");
    if (!engine.devices.inputOpen[2]) text += QStringLiteral("Recording device is not opened!\r");
    // Either warning is far longer than one character, so this holds just when neither was added.
    if (text.size() <= 1) return true;
    text += QStringLiteral("Continue?");
    return engine.Dialogs().Confirm(text);
}

namespace {
void ShowWindow(QWidget& window) {
    window.show();
    // show() does nothing for a window already visible behind others; raising and activating bring
    // it to the front.
    window.raise();
    window.activateWindow();
}
}  // namespace

void MenuSineSweep(Engine& engine, TestWindows& windows) {
    if (!ConfirmTestDevices(engine)) return;
    // Set only after the check, so answering No leaves both the generator's signal and the window
    // untouched.
    UseSineSignal(engine);
    ShowWindow(windows.Sweep());
}

void MenuAveraging(TestWindows& windows) { ShowWindow(windows.Average()); }

void MenuLocalization(Engine& engine, TestWindows& windows) {
    if (!ConfirmTestDevices(engine)) return;
    UsePulseSignal(engine);
    ShowWindow(windows.Localization());
}

}  // namespace tonalyx::ui
