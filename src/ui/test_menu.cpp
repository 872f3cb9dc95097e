// The "Tests" menu items and the test windows' creation.
#include "test_menu.h"

#include "ui/localization_window.h"
#include "ui/sine_sweep_window.h"
#include "ui/spectrum_average_window.h"
#include "measurements/test_signal.h"

void CreateTestWindows(tonalyx::Engine& engine) {
    if (!TheSweepWindow) TheSweepWindow = new SineSweepWindow(engine);
    if (!TheAverageWindow) TheAverageWindow = new SpectrumAverageWindow(engine);
    if (!TheLocalizationWindow) TheLocalizationWindow = new LocalizationWindow(engine);
}

void DestroyTestWindows() {
    delete TheSweepWindow;
    TheSweepWindow = nullptr;
    delete TheAverageWindow;
    TheAverageWindow = nullptr;
    delete TheLocalizationWindow;
    TheLocalizationWindow = nullptr;
}

bool ConfirmTestDevices(tonalyx::Engine& engine) {
    QString text;
    if (!engine.devices.outputOpen) text = QStringLiteral("Playback device is not opened!\r");
    if (!engine.devices.inputOpen[2]) text += QStringLiteral("Recording device is not opened!\r");
    if (text.size() <= 1) return true;
    text += QStringLiteral("Continue?");
    return engine.Dialogs().Confirm(text);
}

namespace {
void ShowWindow(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}
}  // namespace

void MenuSineSweep(tonalyx::Engine& engine) {
    if (!ConfirmTestDevices(engine)) return;
    UseSineSignal(engine);
    ShowWindow(TheSweepWindow);
}

void MenuAveraging() { ShowWindow(TheAverageWindow); }

void MenuLocalization(tonalyx::Engine& engine) {
    if (!ConfirmTestDevices(engine)) return;
    UsePulseSignal(engine);
    ShowWindow(TheLocalizationWindow);
}
