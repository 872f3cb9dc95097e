// The 500 ms device watch and status chores: recording mark blink, device
// count changes, silent channels at 0 Hz, a vanished recording file, the sweep
// step, indicators, source buttons, record button and the output folder.
// UI thread; messages are shown with AudioLock released.
#include "audio/playback_output.h"
#include "audio/recording_input.h"
#include "core/audio_lock.h"
#include "core/dialogs.h"
#include "core/number_format.h"
#include "core/state.h"
#include "files/recorder.h"
#include "ui/labeled_edit.h"
#include "ui/main_window.h"
#include "ui/state_images.h"
#include "ui/test_windows.h"

#include <QPushButton>
#include <QRadioButton>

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
    Engine& engine = CurrentEngine();
    StateImage* lamp = input == 1 ? ImageIsAIn1 : ImageIsAIn2;
    QRadioButton* source = input == 1 ? RBtnRecDev1 : RBtnRecDev2;
    if (engine.devices.inputOpen[input]) {
        lamp->Show(StatePicture::On);
        source->setEnabled(true);
        SetSourceCaption(source, engine.devices.sourceName[input]);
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
    Engine& engine = CurrentEngine();
    constexpr int kTicksShownAfterLoss = 6;  // 3 s
    int64_t lost = 0;
    {
        std::lock_guard lock(AudioLock);
        lost = engine.samples.inputLostFrames[1] + engine.samples.inputLostFrames[2];
    }
    if (lost > lostSeen_)
        ticksSinceLoss_ = 0;
    else if (ticksSinceLoss_ < kTicksShownAfterLoss)
        ++ticksSinceLoss_;
    lostSeen_ = lost;
    const bool show = lost > 0 && ticksSinceLoss_ < kTicksShownAfterLoss;
    if (show)
        LabInputLost->setText(
            "Input lost: " + FixedText(static_cast<double>(lost) / engine.format.sampleRate, 1) +
            " s");
    LabInputLost->setVisible(show);
}

void MainWindow::WatchDevicesAndStatus() {
    Engine& engine = CurrentEngine();
    // Blink phase of the waveform plot's recording mark.
    engine.display.recBlink = !engine.display.recBlink;

    // Recording devices added or removed, or an open input whose stream
    // failed (its device or the audio server went away), which counts as its
    // device vanishing; a recording of it is finished. The count is updated
    // before the message, so a tick during the message box reports nothing
    // more.
    const bool inputLost = InputBroken(1) || InputBroken(2);
    if (inputLost || InputDeviceCountNow() != engine.devices.inputDeviceCount ||
        InputDeviceIdsNow() != inputIds_) {
        QStringList recordingMessages;
        for (int n = 1; n <= 2; ++n)
            if (InputBroken(n))
                if (QString text = FinishRecordingOfLostInput(n); !text.isEmpty())
                    recordingMessages << text;
        RefillInputLists();
        engine.devices.inputDeviceCount = InputDeviceCountNow();
        inputIds_ = InputDeviceIdsNow();
        if (engine.devices.inputOpen[1] || engine.devices.inputOpen[2]) {
            CloseInput(1);
            CloseInput(2);
            BtnAIn1Open->setText("Open");
            BtnAIn2Open->setText("Open");
            Dialogs().ShowMessage("Number of Input Audio Devices\rhas changed!");
        }
        for (const QString& text : recordingMessages) Dialogs().ShowMessage(text);
    }

    // Playback devices added or removed, or a failed playback stream:
    // reported whether open or not.
    if (OutputBroken() || OutputDeviceCountNow() != engine.devices.outputDeviceCount ||
        OutputDeviceIdsNow() != outputIds_) {
        CloseOutput();
        RefillOutputList();
        engine.devices.outputDeviceCount = OutputDeviceCountNow();
        outputIds_ = OutputDeviceIdsNow();
        BtnWOutOpen->setText("Open");
        Dialogs().ShowMessage("Number of Output Audio Devices\rhas changed!");
    }

    // A channel at 0 Hz generates zeros from its next block on.
    {
        std::lock_guard lock(AudioLock);
        if (engine.generator.freqLeft == 0.0f) engine.generator.phaseLeft = 0.0f;
        if (engine.generator.freqRight == 0.0f) engine.generator.phaseRight = 0.0f;
    }

    // The last recording's file was deleted outside the program.
    if (ForgetVanishedRecordFile()) EditFile->clear();

    // The sine sweep's step; the source-2 readouts show the levels
    // just stored.
    if (testWindows_ && testWindows_->StatusSteps()) ShowMeterReadouts(2);

    // Playback indicator (with the generator off it keeps its picture).
    if (engine.generator.on)
        ImageIsAOut->Show(engine.devices.outputOpen ? StatePicture::On : StatePicture::Off);

    // Input indicators and the recorder's source buttons.
    ShowInputState(1);
    ShowInputState(2);

    // The generator's source button.
    RBtnGenerator->setEnabled(engine.generator.on);
    if (!engine.generator.on) Uncheck(RBtnGenerator);

    // Record button and indicator; a recording may also have stopped
    // itself on the pump thread. A running recording can always be stopped,
    // also when its device has gone and its source button with it.
    const bool sourceChosen =
        RBtnGenerator->isChecked() || RBtnRecDev1->isChecked() || RBtnRecDev2->isChecked();
    BtnRecord->setEnabled(sourceChosen || RecordButtonCaption() == QLatin1String("Stop"));
    BtnRecord->setText(RecordButtonCaption());
    switch (RecordIndicatorState(sourceChosen)) {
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
    SetTextIfChanged(EditFolder, engine.folders.outputFolder);

    ShowInputLoss();
    ShowRecorderMessage();
}
