// Handlers of the two display panels' zoom trackbars and boxes and of the
// meter's "dB" box. UI thread; these settings are the UI's alone.
#include "core/audio_lock.h"
#include "core/state.h"
#include "plots/peak_hold.h"
#include "plots/plot_readout.h"
#include "plots/zoom_scales.h"
#include "ui/picture_box.h"
#include "ui/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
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

void TFMain::ChBoxPeak1Click() {
    SetPeakHold(1, ChBoxPeak1->isChecked());
}
void TFMain::ChBoxPeak2Click() {
    SetPeakHold(2, ChBoxPeak2->isChecked());
}

void TFMain::ShowPlotReadout(int panel, bool waveform, QPoint at) {
    const PanelPlot plot = waveform            ? PanelPlot::Waveform
                           : LogSpectrum[panel] ? PanelPlot::LogSpectrum
                                                : PanelPlot::LinearSpectrum;
    (panel == 1 ? LabReadout1 : LabReadout2)->setText(PlotReadout(plot, panel, at.x(), at.y()));
}

// Over the left margin the wheel zooms the vertical axis, anywhere else the
// horizontal one, by moving that axis's zoom trackbar (whose handler sets the
// scale). Up zooms in: a shorter time or frequency span, a smaller full
// scale. The log spectrum's axes are fixed.
bool TFMain::PlotWheel(int panel, bool waveform, QPoint at, int steps) {
    if (!waveform && LogSpectrum[panel]) return false;
    const bool vertical = at.x() < PlotLeft;
    QSlider* bar = nullptr;
    if (waveform)
        bar = vertical ? (panel == 1 ? TBarAY1 : TBarAY2) : (panel == 1 ? TBarAX1 : TBarAX2);
    else
        bar = vertical ? (panel == 1 ? TBarFY1 : TBarFY2) : (panel == 1 ? TBarFX1 : TBarFX2);
    bar->setValue(bar->value() + (vertical ? -steps : steps));
    return true;
}

void TFMain::ConnectPlotMouse() {
    for (int panel = 1; panel <= 2; ++panel) {
        for (const bool waveform : {true, false}) {
            PictureBox* image = waveform ? (panel == 1 ? Image1 : Image3) : (panel == 1 ? Image2 : Image4);
            QLabel* readout = panel == 1 ? LabReadout1 : LabReadout2;
            image->OnHover = [this, panel, waveform](QPoint at) { ShowPlotReadout(panel, waveform, at); };
            image->OnLeave = [readout] { readout->clear(); };
            image->OnWheel = [this, panel, waveform](QPoint at, int steps) {
                return PlotWheel(panel, waveform, at, steps);
            };
            image->OnContextMenu = [this, panel, waveform](QPoint at) {
                PlotContextMenu(panel, waveform, at);
            };
        }
    }
}
