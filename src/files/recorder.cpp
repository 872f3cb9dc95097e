// The recorder panel's logic: start and stop, readouts, the pump steps that
// append blocks, and the messages of a recording that stopped itself. UI
// thread, except the pump steps (pump thread, AudioLock held by the pump).
#include "recorder.h"

#include "core/audio_lock.h"
#include "core/block_pump.h"
#include "core/dialogs.h"
#include "core/periodic_timer.h"
#include "core/state.h"
#include "record_file_name.h"
#include "wave_file.h"

#include <QFileInfo>

#include <cstring>
#include <mutex>

namespace {

QString SystemReason(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

int64_t LostAtStart = 0;  // InputLostFrames of the recorded inputs at the start
int64_t LostAtFault = 0;  // the same when a write fault stopped the recording

// Frames lost so far on the inputs the recording takes. Under AudioLock.
int64_t RecordedInputsLost() {
    Engine& engine = CurrentEngine();
    return (engine.recorder.fromInput1 ? engine.samples.inputLostFrames[1] : 0) +
           (engine.recorder.fromInput2 ? engine.samples.inputLostFrames[2] : 0);
}

// "1.2 s of input was lost while recording", or empty when nothing was.
QString LostInputMessage(int64_t frames) {
    if (frames <= 0) return {};
    return QString::number(static_cast<double>(frames) / CurrentEngine().format.sampleRate, 'f',
                           1) +
           QStringLiteral(" s of input was lost while recording");
}

// Appends a block; a fault that stops the recording keeps how much input
// had been lost by then, for the fault's message. Pump thread, under AudioLock.
void AppendBlock(const int16_t* data) {
    const int blockBytes = CurrentEngine().format.blockSamples * 2;
    if (AppendWaveData(data, blockBytes) != WaveFault::None) LostAtFault = RecordedInputsLost();
}

// The lost-input line added to a message about a recording that stopped on
// its own, or nothing when no input was lost.
QString LostInputLine(int64_t frames) {
    const QString text = LostInputMessage(frames);
    return text.isEmpty() ? text : QStringLiteral("\r") + text;
}

bool RecordingNow() {
    std::lock_guard lock(AudioLock);
    return CurrentEngine().recorder.recording;
}

// The pump's generator recording step: without playback, the block that the
// pump generated on this tick. With playback open the refills deliver the generator's blocks
// through GeneratorBlockReady instead, so nothing is appended here.
void PumpRecordGenerator(int /*slot*/) {
    Engine& engine = CurrentEngine();
    if (!engine.recorder.recording || !engine.recorder.fromGenerator || !engine.generator.on ||
        engine.devices.outputOpen)
        return;
    AppendBlock(&engine.samples.genBuffer[0]);
}

// Called by the playback refill right after it generated a block into `slot`.
void PumpRecordPlayedBlock(int slot) {
    Engine& engine = CurrentEngine();
    if (!engine.recorder.recording || !engine.recorder.fromGenerator) return;
    AppendBlock(&engine.samples.genBuffer[slot * engine.format.blockSamples]);
}

// Called by PollInput for every capture buffer it hands on, in order.
void PumpRecordCaptureBlock(int input, int slot) {
    Engine& engine = CurrentEngine();
    if (!engine.recorder.recording) return;
    const bool chosen =
        (input == 1 && engine.recorder.fromInput1) || (input == 2 && engine.recorder.fromInput2);
    if (!chosen || slot < 0 || slot > 1) return;
    AppendBlock(&engine.samples.captureBuffers[input][slot * engine.format.blockSamples]);
}

}  // namespace

RecordClickOutcome RecordButtonClick(bool generatorChecked, bool input1Checked,
                                     bool input2Checked) {
    int64_t lost = -1;  // set when a recording was stopped
    {
        std::lock_guard lock(AudioLock);
        CurrentEngine().recorder.fromGenerator = CurrentEngine().recorder.fromInput1 =
            CurrentEngine().recorder.fromInput2 = false;
        CurrentEngine().recorder.fromGenerator = generatorChecked;
        CurrentEngine().recorder.fromInput1 = input1Checked;
        CurrentEngine().recorder.fromInput2 = input2Checked;
        if (CurrentEngine().recorder.recording) {
            CurrentEngine().recorder.recording = false;  // first, so the pump appends nothing more
            CloseWaveFile();
            lost = RecordedInputsLost() - LostAtStart;
        }
    }
    if (lost >= 0) {
        if (const QString text = LostInputMessage(lost); !text.isEmpty())
            Dialogs().ShowMessage(text);
        return RecordClickOutcome::Stopped;
    }

    // The folder is searched before the lock is taken.
    const QString lastRecording = CurrentEngine().recorder.file;
    if (!NextRecordFileName()) {
        Dialogs().ShowMessage(
            QStringLiteral("No free file name for a new recording:\r"
                           "record001.wav to record100000.wav are all taken in\r") +
            CurrentEngine().folders.outputFolder);
        return RecordClickOutcome::NotStarted;
    }

    int error = 0;
    {
        std::lock_guard lock(AudioLock);
        CurrentEngine().recorder.seconds = 0.0f;
        CurrentEngine().recorder.startTime = MillisecondClock();
        CurrentEngine().pump.phase = 0;  // the next tick is a phase-0 tick
        error = OpenWaveFile();
        LostAtStart = RecordedInputsLost();
        if (error == 0) CurrentEngine().recorder.recording = true;  // only once the file is open
    }
    if (error != 0) {
        const QString chosen = CurrentEngine().recorder.file;
        // A file that was made but could not take its header is gone again;
        // the recorder keeps offering the last good recording.
        if (!QFileInfo::exists(CurrentEngine().recorder.file)) {
            const QFileInfo made(CurrentEngine().recorder.file);
            if (QFileInfo(made.absolutePath()).isDir())
                CurrentEngine().recorder.file = lastRecording;
        }
        Dialogs().ShowMessage(
            QStringLiteral("Cannot create file \"%1\".\r%2").arg(chosen, SystemReason(error)));
        return RecordClickOutcome::NotStarted;
    }
    return RecordClickOutcome::Started;
}

bool FinishRecordingAtClose() {
    Engine& engine = CurrentEngine();
    std::lock_guard lock(AudioLock);
    if (!engine.recorder.recording) return false;
    engine.recorder.recording = false;
    CloseWaveFile();
    return true;
}

QString FinishRecordingOfLostInput(int n) {
    Engine& engine = CurrentEngine();
    std::lock_guard lock(AudioLock);
    const bool fromInput =
        (n == 1 && engine.recorder.fromInput1) || (n == 2 && engine.recorder.fromInput2);
    if (!engine.recorder.recording || !fromInput) return {};
    engine.recorder.recording = false;
    CloseWaveFile();
    return QStringLiteral(
               "Recording stopped: the recording device was lost.\r"
               "The file \"%1\" holds what was recorded until then.")
               .arg(engine.recorder.file) +
           LostInputLine(RecordedInputsLost() - LostAtStart);
}

QString RecordButtonCaption() {
    return RecordingNow() ? QStringLiteral("Stop") : QStringLiteral("Record");
}

RecordIndicator RecordIndicatorState(bool sourceChosen) {
    if (RecordingNow()) return RecordIndicator::On;
    return sourceChosen ? RecordIndicator::Off : RecordIndicator::Disabled;
}

QString RecordFileDisplayName() { return QFileInfo(CurrentEngine().recorder.file).fileName(); }

void UpdateRecordSeconds() {
    Engine& engine = CurrentEngine();
    if (!RecordingNow()) return;
    const uint32_t elapsed =
        MillisecondClock() - engine.recorder.startTime;  // wraps like the clock
    engine.recorder.seconds = static_cast<float>(elapsed / 1000.0);
}

QString RecordLengthText() { return FormatRecordLength(CurrentEngine().recorder.seconds); }

bool ForgetVanishedRecordFile() {
    Engine& engine = CurrentEngine();
    if (RecordingNow() || engine.recorder.file.isEmpty() || QFileInfo::exists(engine.recorder.file))
        return false;
    {
        // A recording that stopped because its file went is named in its
        // message first; the name is forgotten at a later tick.
        std::lock_guard lock(AudioLock);
        if (WaveFaultPending()) return false;
    }
    engine.recorder.file.clear();
    engine.recorder.seconds = 0.0f;
    return true;
}

QString TakeRecorderMessage() {
    int errorNumber = 0;
    WaveFault fault;
    QString file;
    int64_t lost = 0;
    {
        std::lock_guard lock(AudioLock);
        fault = TakeWaveFault(&errorNumber);
        file = CurrentEngine().recorder.file;
        lost = LostAtFault - LostAtStart;
    }
    switch (fault) {
        case WaveFault::None:
            return {};
        case WaveFault::WriteFailed:
            return QStringLiteral(
                       "Recording stopped: the file \"%1\" could not be written.\r%2\r"
                       "The file holds what was recorded until then.")
                       .arg(file, SystemReason(errorNumber)) +
                   LostInputLine(lost);
        case WaveFault::FileRemoved:
            return QStringLiteral(
                       "Recording stopped: the file \"%1\" or its folder was removed "
                       "while recording.\rWhat was recorded is lost with it.")
                .arg(file);
        case WaveFault::SizeLimit:
            return QStringLiteral(
                       "Recording stopped: the file \"%1\" has reached the largest "
                       "size a WAVE file can describe (4 GB).")
                       .arg(file) +
                   LostInputLine(lost);
    }
    return {};
}

void ShowRecorderMessage() {
    const QString text = TakeRecorderMessage();
    if (!text.isEmpty()) Dialogs().ShowMessage(text);
}

void InstallRecorderPumpSteps() {
    PumpSteps& steps = InstalledPumpSteps();
    steps.AppendRecordBlock = &PumpRecordGenerator;
    steps.RecordCaptureBlock = &PumpRecordCaptureBlock;
    steps.GeneratorBlockReady = &PumpRecordPlayedBlock;
}
