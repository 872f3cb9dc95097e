// The recorder panel's logic: start and stop, readouts, the pump steps that
// append blocks, and the messages of a recording that stopped itself. UI
// thread, except the pump steps (pump thread, the engine's lock held by the
// pump).
#include "recorder.h"

#include "core/block_pump.h"
#include "core/periodic_timer.h"
#include "record_file_name.h"
#include "wave_file.h"

#include <QFileInfo>

#include <cstring>
#include <mutex>

namespace tonalyx::files {

namespace {

QString SystemReason(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

// Frames lost so far on the inputs the recording takes. The lock is held.
int64_t RecordedInputsLostLocked(const Engine& engine) {
    return (engine.recorder.fromInput1 ? engine.samples.inputLostFrames[1] : 0) +
           (engine.recorder.fromInput2 ? engine.samples.inputLostFrames[2] : 0);
}

// "1.2 s of input was lost while recording", or empty when nothing was.
QString LostInputMessage(const Engine& engine, int64_t frames) {
    if (frames <= 0) return {};
    return QString::number(static_cast<double>(frames) / engine.format.sampleRate, 'f', 1) +
           QStringLiteral(" s of input was lost while recording");
}

// Appends a block; a fault that stops the recording keeps how much input
// had been lost by then, for the fault's message. Pump thread, lock held.
void AppendBlockLocked(Engine& engine, const int16_t* data) {
    const int blockBytes = engine.format.blockSamples * 2;
    if (AppendWaveDataLocked(engine, data, blockBytes) == WaveFault::None) return;
    // A fault comes only from an open file, so the recording file exists:
    // nothing is made here on the pump thread.
    if (RecordingFile* file = engine.recordingFile.get())
        file->lostAtFault = RecordedInputsLostLocked(engine);
}

// The lost-input line added to a message about a recording that stopped on
// its own, or nothing when no input was lost.
QString LostInputLine(const Engine& engine, int64_t frames) {
    const QString text = LostInputMessage(engine, frames);
    return text.isEmpty() ? text : QStringLiteral("\r") + text;
}

// The frames lost since the recording started (the lock is held).
int64_t LostSinceStartLocked(Engine& engine) {
    return RecordedInputsLostLocked(engine) - RecordingFileLocked(engine).lostAtStart;
}

bool RecordingNow(Engine& engine) {
    std::lock_guard lock(engine.lock);
    return engine.recorder.recording;
}

// The pump's generator recording step: without playback, the block that the
// pump generated on this tick. With playback open the refills deliver the generator's blocks
// through GeneratorBlockReady instead, so nothing is appended here.
void PumpRecordGeneratorLocked(Engine& engine, int /*slot*/) {
    if (!engine.recorder.recording || !engine.recorder.fromGenerator || !engine.generator.on ||
        engine.devices.outputOpen)
        return;
    AppendBlockLocked(engine, &engine.samples.genBuffer[0]);
}

// Called by the playback refill right after it generated a block into `slot`.
void PumpRecordPlayedBlockLocked(Engine& engine, int slot) {
    if (!engine.recorder.recording || !engine.recorder.fromGenerator) return;
    AppendBlockLocked(engine, &engine.samples.genBuffer[slot * engine.format.blockSamples]);
}

// Called by PollInput for every capture buffer it hands on, in order.
void PumpRecordCaptureBlockLocked(Engine& engine, int input, int slot) {
    if (!engine.recorder.recording) return;
    const bool chosen =
        (input == 1 && engine.recorder.fromInput1) || (input == 2 && engine.recorder.fromInput2);
    if (!chosen || slot < 0 || slot > 1) return;
    AppendBlockLocked(engine,
                      &engine.samples.captureBuffers[input][slot * engine.format.blockSamples]);
}

}  // namespace

RecordClickOutcome RecordButtonClick(Engine& engine, bool generatorChecked, bool input1Checked,
                                     bool input2Checked) {
    int64_t lost = -1;  // set when a recording was stopped
    {
        std::lock_guard lock(engine.lock);
        engine.recorder.fromGenerator = generatorChecked;
        engine.recorder.fromInput1 = input1Checked;
        engine.recorder.fromInput2 = input2Checked;
        if (engine.recorder.recording) {
            engine.recorder.recording = false;  // first, so the pump appends nothing more
            CloseWaveFileLocked(engine);
            lost = LostSinceStartLocked(engine);
        }
    }
    if (lost >= 0) {
        if (const QString text = LostInputMessage(engine, lost); !text.isEmpty())
            engine.Dialogs().ShowMessage(text);
        return RecordClickOutcome::Stopped;
    }

    // The folder is searched before the lock is taken.
    const QString lastRecording = engine.recorder.file;
    if (!NextRecordFileName(engine)) {
        engine.Dialogs().ShowMessage(
            QStringLiteral("No free file name for a new recording:\r"
                           "record001.wav to record100000.wav are all taken in\r") +
            engine.folders.outputFolder);
        return RecordClickOutcome::NotStarted;
    }

    int error = 0;
    {
        std::lock_guard lock(engine.lock);
        engine.recorder.seconds = 0.0f;
        engine.recorder.startTime = MillisecondClock();
        engine.pump.phase = 0;  // the next tick is a phase-0 tick
        error = OpenWaveFileLocked(engine);
        RecordingFileLocked(engine).lostAtStart = RecordedInputsLostLocked(engine);
        if (error == 0) engine.recorder.recording = true;  // only once the file is open
    }
    if (error != 0) {
        const QString chosen = engine.recorder.file;
        // A file that was made but could not take its header is gone again;
        // the recorder keeps offering the last good recording.
        if (!QFileInfo::exists(engine.recorder.file)) {
            const QFileInfo made(engine.recorder.file);
            if (QFileInfo(made.absolutePath()).isDir()) engine.recorder.file = lastRecording;
        }
        engine.Dialogs().ShowMessage(
            QStringLiteral("Cannot create file \"%1\".\r%2").arg(chosen, SystemReason(error)));
        return RecordClickOutcome::NotStarted;
    }
    return RecordClickOutcome::Started;
}

bool FinishRecordingAtClose(Engine& engine) {
    std::lock_guard lock(engine.lock);
    if (!engine.recorder.recording) return false;
    engine.recorder.recording = false;
    CloseWaveFileLocked(engine);
    return true;
}

QString FinishRecordingOfLostInput(Engine& engine, int n) {
    std::lock_guard lock(engine.lock);
    const bool fromInput =
        (n == 1 && engine.recorder.fromInput1) || (n == 2 && engine.recorder.fromInput2);
    if (!engine.recorder.recording || !fromInput) return {};
    engine.recorder.recording = false;
    CloseWaveFileLocked(engine);
    return QStringLiteral(
               "Recording stopped: the recording device was lost.\r"
               "The file \"%1\" holds what was recorded until then.")
               .arg(engine.recorder.file) +
           LostInputLine(engine, LostSinceStartLocked(engine));
}

QString RecordButtonCaption(Engine& engine) {
    return RecordingNow(engine) ? QStringLiteral("Stop") : QStringLiteral("Record");
}

RecordIndicator RecordIndicatorState(Engine& engine, bool sourceChosen) {
    if (RecordingNow(engine)) return RecordIndicator::On;
    return sourceChosen ? RecordIndicator::Off : RecordIndicator::Disabled;
}

QString RecordFileDisplayName(const Engine& engine) {
    return QFileInfo(engine.recorder.file).fileName();
}

void UpdateRecordSeconds(Engine& engine) {
    if (!RecordingNow(engine)) return;
    const uint32_t elapsed =
        MillisecondClock() - engine.recorder.startTime;  // wraps like the clock
    engine.recorder.seconds = static_cast<float>(elapsed / 1000.0);
}

QString RecordLengthText(const Engine& engine) {
    return FormatRecordLength(engine.recorder.seconds);
}

bool ForgetVanishedRecordFile(Engine& engine) {
    if (RecordingNow(engine) || engine.recorder.file.isEmpty() ||
        QFileInfo::exists(engine.recorder.file))
        return false;
    {
        // A recording that stopped because its file went is named in its
        // message first; the name is forgotten at a later tick.
        std::lock_guard lock(engine.lock);
        if (WaveFaultPendingLocked(engine)) return false;
    }
    engine.recorder.file.clear();
    engine.recorder.seconds = 0.0f;
    return true;
}

QString TakeRecorderMessage(Engine& engine) {
    int errorNumber = 0;
    WaveFault fault;
    QString file;
    int64_t lost = 0;
    {
        std::lock_guard lock(engine.lock);
        fault = TakeWaveFaultLocked(engine, &errorNumber);
        file = engine.recorder.file;
        if (const RecordingFile* recording = engine.recordingFile.get())
            lost = recording->lostAtFault - recording->lostAtStart;
    }
    switch (fault) {
        case WaveFault::None:
            return {};
        case WaveFault::WriteFailed:
            return QStringLiteral(
                       "Recording stopped: the file \"%1\" could not be written.\r%2\r"
                       "The file holds what was recorded until then.")
                       .arg(file, SystemReason(errorNumber)) +
                   LostInputLine(engine, lost);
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
                   LostInputLine(engine, lost);
    }
    return {};
}

void ShowRecorderMessage(Engine& engine) {
    const QString text = TakeRecorderMessage(engine);
    if (!text.isEmpty()) engine.Dialogs().ShowMessage(text);
}

void InstallRecorderPumpSteps(Engine& engine) {
    PumpSteps& steps = engine.pumpSteps;
    steps.AppendRecordBlock = &PumpRecordGeneratorLocked;
    steps.RecordCaptureBlock = &PumpRecordCaptureBlockLocked;
    steps.GeneratorBlockReady = &PumpRecordPlayedBlockLocked;
}

}  // namespace tonalyx::files
