// The two states of the generator and playback controls (generator on or
// off) and the unit captions of the level readouts. UI thread.
#include "ui/labeled_edit.h"
#include "ui/main_window.h"
#include "ui/state_images.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

namespace tonalyx::ui {

namespace {

void SetGeneratorControls(MainWindow& w, bool generatorOn) {
    w.CmbBoxAin1->setVisible(!generatorOn);
    w.LabGenerator->setVisible(generatorOn);
    w.LabGenerator2->setVisible(generatorOn);
    w.BtnAIn1Open->setVisible(!generatorOn);
    w.ImageIsAIn1->setVisible(!generatorOn);
    for (QWidget* control : std::initializer_list<QWidget*>{
             w.RBtnSine, w.LeftFrequencyEdit, w.RightFrequencyEdit, w.TrBarFr1, w.TrBarFr2,
             w.RBtnWhiteNoise, w.RBtnPulse, w.TrBarTShift, w.TrBarP1Width, w.TrBarP2Width,
             w.LabEditTShift, w.LabEditP1Width, w.LabEditP2Width, w.LabWOutDevices, w.CmbBoxAOut,
             w.BtnWOutOpen, w.TrBarVolume})
        control->setEnabled(generatorOn);
    w.LabVolume->setEnabled(generatorOn);
    w.ImageIsAOut->Show(generatorOn ? StatePicture::Off : StatePicture::Disable);
}

}  // namespace

void MainWindow::ShowGeneratorMode() { SetGeneratorControls(*this, true); }

void MainWindow::ShowInputMode() { SetGeneratorControls(*this, false); }

void MainWindow::SetMeterUnitCaptions(bool inDb) {
    const QString caption = inDb ? "dB" : "";
    for (LabeledEdit* readout :
         {MeterInput1LeftLevel, MeterInput1RightLevel, MeterInput2LeftLevel, MeterInput2RightLevel})
        readout->EditLabel()->setText(caption);
}

}  // namespace tonalyx::ui
