// The 500 ms device watch and status chores: recording mark blink, device
// count changes, silent channels at 0 Hz, a vanished recording file, the sweep
// step, indicators, source buttons, record button and the output folder.
// UI thread; messages are shown with the engine's lock released.
#include "audio/playback_output.h"
#include "audio/recording_input.h"
#include "core/dialogs.h"
#include "core/number_format.h"
#include "core/engine.h"
#include "files/recorder.h"
#include "ui/labeled_edit.h"
#include "ui/main_window.h"
#include "ui/state_images.h"
#include "ui/test_windows.h"

#include <QPushButton>
#include <QRadioButton>

using namespace tonalyx::audio;
using namespace tonalyx::files;

namespace tonalyx::ui {

namespace {

// Unchecks a radio button of an exclusive group (which does not allow it
// directly).
void Uncheck(QRadioButton* button) {
    if (!button->isChecked()) return;
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
}

// A source button shows the device's name; a name longer than the button is
// shortened with an ellipsis and shown in full as its tool tip.
void SetSourceCaption(QRadioButton* button, const QString& name) {
    constexpr int kIndicatorPixels = 22;  // the round mark and its gap
    const QString shown =
        button->fontMetrics().elidedText(name, Qt::ElideRight, button->width() - kIndicatorPixels);
    button->setText(shown);
    button->setToolTip(shown == name ? QString() : name);
}

}  // namespace

void MainWindow::ShowInputState(int input) {
    StateImage* lamp = input == 1 ? ImageIsAIn1 : ImageIsAIn2;
    QRadioButton* source = input == 1 ? RBtnRecDev1 : RBtnRecDev2;
    if (engine_.devices.inputOpen[input]) {
        lamp->Show(StatePicture::On);
        source->setEnabled(true);
        SetSourceCaption(source, engine_.devices.sourceName[input]);
    } else {
        lamp->Show(StatePicture::Off);
        SetSourceCaption(source, input == 1 ? "1-Recording Device" : "2-Recording Device");
        source->setEnabled(false);
        Uncheck(source);
    }
}

// While captured input is being lost (the pump was held up longer than the
// capture backlog lasts), the meter panel says how much has been lost since
// the start; the note goes a few seconds after the loss has stopped.
void MainWindow::ShowInputLoss() {
    constexpr int kTicksShownAfterLoss = 6;  // 3 s
    int64_t lost = 0;
    {
        std::lock_guard lock(engine_.lock);
        lost = engine_.samples.inputLostFrames[1] + engine_.samples.inputLostFrames[2];
    }
    if (lost > lostSeen_)
        ticksSinceLoss_ = 0;
    else if (ticksSinceLoss_ < kTicksShownAfterLoss)
        ++ticksSinceLoss_;
    lostSeen_ = lost;
    const bool show = lost > 0 && ticksSinceLoss_ < kTicksShownAfterLoss;
    if (show)
        LabInputLost->setText("Input lost: " +
                              FixedText(static_cast<double>(lost) / engine_.format.sampleRate, 1,
                                        engine_.folders.decimalSeparator) +
                              " s");
    LabInputLost->setVisible(show);
}

void MainWindow::WatchDevicesAndStatus() {
    // Blink phase of the waveform plot's recording mark.
    engine_.display.recBlink = !engine_.display.recBlink;

    // Recording devices added or removed, or an open input whose stream
    // failed (its device or the audio server went away), which counts as its
    // device vanishing; a recording of it is finished. The count is updated
    // before the message, so a tick during the message box reports nothing
    // more.
    const bool inputLost = InputBroken(engine_, 1) || InputBroken(engine_, 2);
    if (inputLost || InputDeviceCountNow(engine_) != engine_.devices.inputDeviceCount ||
        InputDeviceIdsNow(engine_) != inputIds_) {
        QStringList recordingMessages;
        for (int n = 1; n <= 2; ++n)
            if (InputBroken(engine_, n))
                if (QString text = FinishRecordingOfLostInput(engine_, n); !text.isEmpty())
                    recordingMessages << text;
        RefillInputLists();
        engine_.devices.inputDeviceCount = InputDeviceCountNow(engine_);
        inputIds_ = InputDeviceIdsNow(engine_);
        if (engine_.devices.inputOpen[1] || engine_.devices.inputOpen[2]) {
            CloseInput(engine_, 1);
            CloseInput(engine_, 2);
            BtnAIn1Open->setText("Open");
            BtnAIn2Open->setText("Open");
            engine_.Dialogs().ShowMessage("Number of Input Audio Devices\rhas changed!");
        }
        for (const QString& text : recordingMessages) engine_.Dialogs().ShowMessage(text);
    }

    // Playback devices added or removed, or a failed playback stream:
    // reported whether open or not.
    if (OutputBroken(engine_) ||
        OutputDeviceCountNow(engine_) != engine_.devices.outputDeviceCount ||
        OutputDeviceIdsNow(engine_) != outputIds_) {
        CloseOutput(engine_);
        RefillOutputList();
        engine_.devices.outputDeviceCount = OutputDeviceCountNow(engine_);
        outputIds_ = OutputDeviceIdsNow(engine_);
        BtnWOutOpen->setText("Open");
        engine_.Dialogs().ShowMessage("Number of Output Audio Devices\rhas changed!");
    }

    // A channel at 0 Hz generates zeros from its next block on.
    {
        std::lock_guard lock(engine_.lock);
        if (engine_.generator.freqLeft == 0.0f) engine_.generator.phaseLeft = 0.0f;
        if (engine_.generator.freqRight == 0.0f) engine_.generator.phaseRight = 0.0f;
    }

    // The last recording's file was deleted outside the program.
    if (ForgetVanishedRecordFile(engine_)) EditFile->clear();

    // The sine sweep's step; the source-2 readouts show the levels
    // just stored.
    if (testWindows_ && testWindows_->StatusSteps()) ShowMeterReadouts(2);

    // Playback indicator (with the generator off it keeps its picture).
    if (engine_.generator.on)
        ImageIsAOut->Show(engine_.devices.outputOpen ? StatePicture::On : StatePicture::Off);

    // Input indicators and the recorder's source buttons.
    ShowInputState(1);
    ShowInputState(2);

    // The generator's source button.
    RBtnGenerator->setEnabled(engine_.generator.on);
    if (!engine_.generator.on) Uncheck(RBtnGenerator);

    // Record button and indicator; a recording may also have stopped
    // itself on the pump thread. A running recording can always be stopped,
    // also when its device has gone and its source button with it.
    const bool sourceChosen =
        RBtnGenerator->isChecked() || RBtnRecDev1->isChecked() || RBtnRecDev2->isChecked();
    BtnRecord->setEnabled(sourceChosen || RecordButtonCaption(engine_) == QLatin1String("Stop"));
    BtnRecord->setText(RecordButtonCaption(engine_));
    switch (RecordIndicatorState(engine_, sourceChosen)) {
        case RecordIndicator::On:
            ImageRecord->Show(StatePicture::RecOn);
            break;
        case RecordIndicator::Off:
            ImageRecord->Show(StatePicture::RecOff);
            break;
        case RecordIndicator::Disabled:
            ImageRecord->Show(StatePicture::RecDisable);
            break;
    }

    // The output folder.
    SetTextIfChanged(EditFolder, engine_.folders.outputFolder);

    ShowInputLoss();
    ShowRecorderMessage(engine_);
}

}  // namespace tonalyx::ui
