// Handlers of the two display panels' zoom trackbars and boxes and of the
// meter's "dB" box. UI thread; these settings are the UI's alone.
#include "core/audio_lock.h"
#include "core/state.h"
#include "plots/zoom_scales.h"
#include "ui/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QSlider>

void TFMain::TBarAX1Change() {
    SetAxisScale(1, TBarAX1->value(), true, true);
}
void TFMain::TBarAX2Change() {
    SetAxisScale(2, TBarAX2->value(), true, true);
}
void TFMain::TBarAY1Change() {
    SetAxisScale(1, TBarAY1->value(), false, true);
}
void TFMain::TBarAY2Change() {
    SetAxisScale(2, TBarAY2->value(), false, true);
}
void TFMain::TBarFX1Change() {
    SetAxisScale(1, TBarFX1->value(), true, false);
}
void TFMain::TBarFX2Change() {
    SetAxisScale(2, TBarFX2->value(), true, false);
}
void TFMain::TBarFY1Change() {
    SetAxisScale(1, TBarFY1->value(), false, false);
}
void TFMain::TBarFY2Change() {
    SetAxisScale(2, TBarFY2->value(), false, false);
}

void TFMain::ChBoxLn1Click() {
    LogSpectrum[1] = ChBoxLn1->isChecked();
}
void TFMain::ChBoxLn2Click() {
    LogSpectrum[2] = ChBoxLn2->isChecked();
}
void TFMain::ChBoxSplit1Click() {
    SplitChannels[1] = ChBoxSplit1->isChecked();
}
void TFMain::ChBoxSplit2Click() {
    SplitChannels[2] = ChBoxSplit2->isChecked();
}

void TFMain::ChBoxDBClick() {
    MeterInDb = ChBoxDB->isChecked();
    SetMeterUnitCaptions(MeterInDb);
}

void TFMain::menuSpectrumWindowClick() {
    const AnalysisWindow chosen = menuWindowHann->isChecked()             ? AnalysisWindow::Hann
                                  : menuWindowBlackmanHarris->isChecked() ? AnalysisWindow::BlackmanHarris
                                                                          : AnalysisWindow::Rectangular;
    std::lock_guard lock(AudioLock);
    SpectrumWindow = chosen;
}

void TFMain::ShowSpectrumWindow() {
    AnalysisWindow inUse = AnalysisWindow::Rectangular;
    {
        std::lock_guard lock(AudioLock);
        inUse = SpectrumWindow;
    }
    QAction* item = inUse == AnalysisWindow::Hann             ? menuWindowHann
                    : inUse == AnalysisWindow::BlackmanHarris ? menuWindowBlackmanHarris
                                                              : menuWindowRectangular;
    item->setChecked(true);
}
