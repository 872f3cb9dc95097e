// Handlers of the two display panels' zoom trackbars and boxes and of the
// meter's "dB" box. UI thread; these settings are the UI's alone.
#include "core/engine.h"
#include "plots/peak_hold.h"
#include "plots/plot_readout.h"
#include "plots/zoom_scales.h"
#include "ui/picture_box.h"
#include "ui/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QSlider>

using namespace tonalyx::plots;

namespace tonalyx::ui {

// The eight zoom handlers differ only in panel, trackbar and the two flags. The first flag is true
// for the horizontal axis (time or frequency), the second true for the waveform and false for the
// spectrum: (true, false) is the spectrum's frequency axis.
void MainWindow::WaveformTimeZoom1Moved() {
    SetAxisScale(engine_, 1, TBarAX1->value(), true, true);
}
void MainWindow::WaveformTimeZoom2Moved() {
    SetAxisScale(engine_, 2, TBarAX2->value(), true, true);
}
void MainWindow::WaveformLevelZoom1Moved() {
    SetAxisScale(engine_, 1, TBarAY1->value(), false, true);
}
void MainWindow::WaveformLevelZoom2Moved() {
    SetAxisScale(engine_, 2, TBarAY2->value(), false, true);
}
void MainWindow::SpectrumFrequencyZoom1Moved() {
    SetAxisScale(engine_, 1, TBarFX1->value(), true, false);
}
void MainWindow::SpectrumFrequencyZoom2Moved() {
    SetAxisScale(engine_, 2, TBarFX2->value(), true, false);
}
void MainWindow::SpectrumLevelZoom1Moved() {
    SetAxisScale(engine_, 1, TBarFY1->value(), false, false);
}
void MainWindow::SpectrumLevelZoom2Moved() {
    SetAxisScale(engine_, 2, TBarFY2->value(), false, false);
}

// The flag arrays are indexed by the panel number, 1 or 2. DrawPanel, ShowPlotReadout and
// PlotWheel read logSpectrum too, so drawing, readout and wheel change together.
void MainWindow::SwitchLogSpectrum1() { engine_.display.logSpectrum[1] = ChBoxLn1->isChecked(); }
void MainWindow::SwitchLogSpectrum2() { engine_.display.logSpectrum[2] = ChBoxLn2->isChecked(); }
void MainWindow::SwitchSplitChannels1() {
    engine_.display.splitChannels[1] = ChBoxSplit1->isChecked();
}
void MainWindow::SwitchSplitChannels2() {
    engine_.display.splitChannels[2] = ChBoxSplit2->isChecked();
}

// The captions change at once; the numbers follow when ShowMeterReadouts next reads the flag.
void MainWindow::SwitchMeterDb() {
    engine_.display.meterInDb = ChBoxDB->isChecked();
    SetMeterUnitCaptions(engine_.display.meterInDb);
}

// With neither Hann nor Blackman-Harris checked the choice falls to Rectangular. The menu is read
// before the lock is taken, so the lock covers just the one write.
void MainWindow::ChooseSpectrumWindow() {
    const AnalysisWindow chosen = menuWindowHann->isChecked() ? AnalysisWindow::Hann
                                  : menuWindowBlackmanHarris->isChecked()
                                      ? AnalysisWindow::BlackmanHarris
                                      : AnalysisWindow::Rectangular;
    std::lock_guard lock(engine_.lock);
    engine_.display.spectrumWindow = chosen;
}

// The reverse of ChooseSpectrumWindow: checks the menu item of the window in use.
void MainWindow::ShowSpectrumWindow() {
    AnalysisWindow inUse = AnalysisWindow::Rectangular;
    {
        // The inner block releases the lock before setChecked, so a handler which that call sets
        // off does not run with the lock held.
        std::lock_guard lock(engine_.lock);
        inUse = engine_.display.spectrumWindow;
    }
    QAction* item = inUse == AnalysisWindow::Hann             ? menuWindowHann
                    : inUse == AnalysisWindow::BlackmanHarris ? menuWindowBlackmanHarris
                                                              : menuWindowRectangular;
    item->setChecked(true);
}

void MainWindow::SwitchPeakHold1() { SetPeakHold(engine_, 1, ChBoxPeak1->isChecked()); }
void MainWindow::SwitchPeakHold2() { SetPeakHold(engine_, 2, ChBoxPeak2->isChecked()); }

void MainWindow::ShowPlotReadout(int panel, bool waveform, QPoint at) {
    // The same flag picks the plot in DrawPanel, so the readout is worked out for the scale on
    // screen.
    const PanelPlot plot = waveform                             ? PanelPlot::Waveform
                           : engine_.display.logSpectrum[panel] ? PanelPlot::LogScaleSpectrum
                                                                : PanelPlot::LinearScaleSpectrum;
    (panel == 1 ? LabReadout1 : LabReadout2)
        ->setText(PlotReadout(engine_, plot, panel, at.x(), at.y()));
}

// Over the left margin the wheel zooms the vertical axis, anywhere else the
// horizontal one, by moving that axis's zoom trackbar (whose handler sets the
// scale). Up zooms in: a shorter time or frequency span, a smaller full
// scale. The log spectrum's axes are fixed.
bool MainWindow::PlotWheel(int panel, bool waveform, QPoint at, int steps) {
    if (!waveform && engine_.display.logSpectrum[panel]) return false;
    // The pixel column at plotLeft itself already counts as the horizontal axis.
    const bool vertical = at.x() < engine_.display.plotLeft;
    QSlider* bar = nullptr;
    if (waveform)
        bar = vertical ? (panel == 1 ? TBarAY1 : TBarAY2) : (panel == 1 ? TBarAX1 : TBarAX2);
    else
        bar = vertical ? (panel == 1 ? TBarFY1 : TBarFY2) : (panel == 1 ? TBarFX1 : TBarFX2);
    // The vertical bars run the other way: with the bar at 5, two steps up give 3 on a vertical
    // axis and 7 on a horizontal one. QSlider limits the value to its range, so turning past an
    // end changes nothing, yet the wheel still counts as used.
    bar->setValue(bar->value() + (vertical ? -steps : steps));
    return true;
}

// Gives each of the four plot images its mouse callbacks. Panel and kind are captured by value
// because the callbacks run long after the loop has ended.
void MainWindow::ConnectPlotMouse() {
    for (int panel = 1; panel <= 2; ++panel) {
        for (const bool waveform : {true, false}) {
            PictureBox* image = waveform ? (panel == 1 ? WaveformImage1 : WaveformImage2)
                                         : (panel == 1 ? SpectrumImage1 : SpectrumImage2);
            QLabel* readout = panel == 1 ? LabReadout1 : LabReadout2;
            image->OnHover = [this, panel, waveform](QPoint at) {
                ShowPlotReadout(panel, waveform, at);
            };
            // Both plots of a panel share one readout label, so leaving either of them empties it.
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

}  // namespace tonalyx::ui
