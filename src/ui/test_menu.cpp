// The "Tests" menu items and the test windows' creation.
#include "test_menu.h"

#include "core/dialogs.h"
#include "core/state.h"
#include "ui/localization_window.h"
#include "ui/sine_sweep_window.h"
#include "ui/spectrum_average_window.h"
#include "measurements/test_signal.h"

void CreateTestWindows() {
    if (!TheSweepWindow) TheSweepWindow = new SineSweepWindow;
    if (!TheAverageWindow) TheAverageWindow = new SpectrumAverageWindow;
    if (!TheLocalizationWindow) TheLocalizationWindow = new LocalizationWindow;
}

void DestroyTestWindows() {
    delete TheSweepWindow;
    TheSweepWindow = nullptr;
    delete TheAverageWindow;
    TheAverageWindow = nullptr;
    delete TheLocalizationWindow;
    TheLocalizationWindow = nullptr;
}

bool ConfirmTestDevices() {
    Engine& engine = CurrentEngine();
    QString text;
    if (!engine.devices.outputOpen) text = QStringLiteral("Playback device is not opened!\r");
    if (!engine.devices.inputOpen[2]) text += QStringLiteral("Recording device is not opened!\r");
    if (text.size() <= 1) return true;
    text += QStringLiteral("Continue?");
    return Dialogs().Confirm(text);
}

namespace {
void ShowWindow(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}
}  // namespace

void MenuSineSweep() {
    if (!ConfirmTestDevices()) return;
    UseSineSignal(CurrentEngine());
    ShowWindow(TheSweepWindow);
}

void MenuAveraging() { ShowWindow(TheAverageWindow); }

void MenuLocalization() {
    if (!ConfirmTestDevices()) return;
    UsePulseSignal(CurrentEngine());
    ShowWindow(TheLocalizationWindow);
}
