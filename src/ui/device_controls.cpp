// Handlers of the playback panel and of the two inputs: open/close buttons,
// device lists and the volume trackbar. UI thread; the device routines take
// the engine's lock themselves and show their messages after releasing it.
#include "audio/playback_output.h"
#include "audio/recording_input.h"
#include "core/engine.h"
#include "ui/main_window.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QSlider>

using namespace tonalyx::audio;

namespace tonalyx::ui {

void MainWindow::RefillInputLists() {
    ListInputDevices(engine_);
    for (QComboBox* list : {CmbBoxAin1, CmbBoxAin2}) {
        list->clear();
        list->addItems(engine_.devices.inputNames);
        list->setCurrentIndex(-1);
    }
}

void MainWindow::RefillOutputList() {
    ListOutputDevices(engine_);
    CmbBoxAOut->clear();
    CmbBoxAOut->addItems(engine_.devices.outputNames);
    CmbBoxAOut->setCurrentIndex(-1);
}

// A successful open puts the device's volume on the trackbar, whose handler
// then sets both channels to it; the first open after a start with a kept
// volume sets the device to the trackbar instead.
void MainWindow::OpenPlaybackDevice() {
    OpenOutput(engine_, engine_.devices.outputDevice);
    if (!engine_.devices.outputOpen) return;
    if (volumeKept_) {
        volumeKept_ = false;
        SetOutputVolume(engine_, TrBarVolume->value());
        return;
    }
    TrBarVolume->setValue(GetOutputVolume(engine_));
}

void MainWindow::OpenOrClosePlayback() {
    if (!engine_.devices.outputOpen) {
        BtnWOutOpen->setText("Close");
        OpenPlaybackDevice();
    } else {
        CloseOutput(engine_);
        BtnWOutOpen->setText("Open");
    }
}

void MainWindow::PlaybackDeviceChosen() {
    engine_.devices.outputDevice = CmbBoxAOut->currentIndex();
    if (engine_.devices.outputOpen) {
        CloseOutput(engine_);
        QCoreApplication::processEvents();
        OpenPlaybackDevice();
    }
}

void MainWindow::VolumeSliderMoved() {
    engine_.devices.outputVolume = TrBarVolume->value();
    SetOutputVolume(engine_, engine_.devices.outputVolume);
}

void MainWindow::OpenOrCloseInput(int input) {
    QPushButton* button = input == 1 ? BtnAIn1Open : BtnAIn2Open;
    if (engine_.devices.inputOpen[input]) {
        CloseInput(engine_, input);
        button->setText("Open");
        return;
    }
    button->setText("Close");
    // The device watch then sees no change of the device count.
    engine_.devices.inputDeviceCount = InputDeviceCountNow(engine_);
    inputIds_ = InputDeviceIdsNow(engine_);
    OpenInput(engine_, input,
              input == 1 ? engine_.devices.inputDevice1 : engine_.devices.inputDevice2);
}

void MainWindow::InputDeviceChosen(int input) {
    const int device = (input == 1 ? CmbBoxAin1 : CmbBoxAin2)->currentIndex();
    (input == 1 ? engine_.devices.inputDevice1 : engine_.devices.inputDevice2) = device;
    if (engine_.devices.inputOpen[input]) {
        CloseInput(engine_, input);
        OpenInput(engine_, input, device);
    }
}

void MainWindow::OpenOrCloseInput1() { OpenOrCloseInput(1); }
void MainWindow::OpenOrCloseInput2() { OpenOrCloseInput(2); }
void MainWindow::Input1DeviceChosen() { InputDeviceChosen(1); }
void MainWindow::Input2DeviceChosen() { InputDeviceChosen(2); }

QStringList MainWindow::OpenDevicesByName(const QString& playback, const QString& input1,
                                          const QString& input2) {
    QStringList missing;
    // An empty name leaves that device closed (input 2 opened at start is closed).
    if (playback.isEmpty()) {
        if (engine_.devices.outputOpen) OpenOrClosePlayback();
    } else if (const int out = CmbBoxAOut->findText(playback, Qt::MatchExactly); out < 0) {
        missing << QStringLiteral("playback device '%1'").arg(playback);
    } else {
        CmbBoxAOut->setCurrentIndex(out);
        PlaybackDeviceChosen();
        if (!engine_.devices.outputOpen) OpenOrClosePlayback();
    }
    const QString names[3] = {{}, input1, input2};
    for (int input = 1; input <= 2; ++input) {
        if (names[input].isEmpty()) {
            if (engine_.devices.inputOpen[input]) OpenOrCloseInput(input);
            continue;
        }
        QComboBox* list = input == 1 ? CmbBoxAin1 : CmbBoxAin2;
        const int device = list->findText(names[input], Qt::MatchExactly);
        if (device < 0) {
            missing << QStringLiteral("recording device '%1'").arg(names[input]);
            continue;
        }
        // A change of list reopens an open input on the new device.
        list->setCurrentIndex(device);
        InputDeviceChosen(input);
        if (!engine_.devices.inputOpen[input]) OpenOrCloseInput(input);
    }
    return missing;
}

}  // namespace tonalyx::ui
