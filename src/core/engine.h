// The analyser's working state, owned: one Engine per window or command run,
// made of one struct per subsystem. The window and the command line each
// create theirs on the heap (the sample and spectrum rows make it large) and
// pass it on; the block pump and the UI thread share it under the engine's
// lock (`lock`; see docs/architecture.md, "Threads and locks").
//
// Every member starts at its blank value (zero, false, empty), as a fresh
// process would see it; SetStartValues gives it the values the window's
// creation sets.
#pragma once

#include "core/block_format.h"
#include "core/block_pump.h"
#include "core/desktop_seam.h"
#include "core/dialogs.h"
#include "core/dsp_memory.h"
#include "core/periodic_timer.h"
#include "core/room_part.h"
#include "core/stream_format.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>
#include <vector>

namespace tonalyx::audio {
struct AudioSystem;
struct CaptureStream;
struct PlaybackStream;
}  // namespace tonalyx::audio

namespace tonalyx::files {
struct RecordingFile;
}  // namespace tonalyx::files

namespace tonalyx::plots {
struct PanelPlots;
}  // namespace tonalyx::plots

namespace tonalyx {

// Where the block pump stands in its cycle.
struct PumpCycle {
    uint16_t phase = 0;  // which 20 ms tick of the 100 ms block period
};

// The signal generator's settings and where its sines stand.
struct GeneratorSettings {
    bool on = false;
    bool waveSine = false, wavePulse = false, waveNoise = false;  // one is set once started
    float freqLeft = 0.0f, freqRight = 0.0f;                      // Hz
    float phaseLeft = 0.0f, phaseRight = 0.0f;  // radians at which the next sine block starts
    // Level of the sines below full scale, dB (0: a full-scale sine, the
    // generator's own level; the sine sweep plays at the level it is set to).
    float sineLevelDb = 0.0f;
    int32_t pulseShift = 0;                           // samples, 0..50 ms (2205 at 44100 Hz)
    int32_t pulseWidthLeft = 0, pulseWidthRight = 0;  // samples, 1..20
    bool freqEditBusy = false;                        // a typed frequency is moving the trackbar
};

// What the device layer tells about one device: its name and format bits
// (0x800 = takes 44100 Hz, 16 bit, stereo; audio/wave_device.h has the
// others).
struct DeviceCaps {
    QString name;
    uint32_t formats = 0;
};

// The chosen devices, what the device layer listed, and what is open.
struct DeviceChoice {
    int32_t inputDevice1 = 0, inputDevice2 = 0, outputDevice = 0;
    int32_t inputDeviceCount = 0, outputDeviceCount = 0;
    // Device d is kept in entry d + 1; entry 0 is never written. The tables
    // grow to hold every device listed; a device number beyond them reads as
    // empty.
    std::vector<DeviceCaps> inputCaps;
    std::vector<DeviceCaps> outputCaps;
    bool inputOpen[3] = {};  // inputs 1 and 2
    bool outputOpen = false;
    int32_t outputVolume = 0;  // 0..65535
    QString sourceName[3];     // the device name of input 1, 2
    QString outputDeviceName;
    QString errorText;  // the device layer's last error
    // The names of the recording and of the playback devices, item d =
    // device d, as the device lists show them; refilled when the devices are
    // listed.
    QStringList inputNames, outputNames;
};

// Which audio system's devices the engine uses (audio/audio_backend.h): the
// virtual loopback, one chosen system, or every system that runs; none of
// them set, the sound server's. Set on the UI thread while no device is open.
struct DeviceLayerChoice {
    bool virtualDevices = false;
    const audio::AudioSystem* system = nullptr;
    bool allSystems = false;
};

// One recording input (1, 2): its stream while it is open (the device, its
// format, the two queued buffer headers and their sequence; audio/) and what
// is counted of it. Opened, closed and counted under the engine's lock.
struct InputDevice {
    RoomPart<audio::CaptureStream> stream;
    int64_t blocksHanded = 0;       // capture blocks handed to the analysis since the open
    uint32_t openMilliseconds = 0;  // how long it stayed open, set when it closes
};

// The playback device's stream while it is open, and while it is still
// closing (audio/).
struct OutputDevice {
    RoomPart<audio::PlaybackStream> stream;
};

// The sample rows: the last block of each source (1 the generator or
// playback, 2 the input), the copies the panels show, and the device buffers.
struct SampleRows {
    int16_t left[3][SourceRowSize] = {};
    int16_t right[3][SourceRowSize] = {};
    int16_t shownLeft[3][SourceRowSize] = {};
    int16_t shownRight[3][SourceRowSize] = {};
    // Capture buffer i (0, 1) of input n is entries i*blockSamples ..
    // (i+1)*blockSamples-1 of row n (the format's block).
    int16_t captureBuffers[3][CaptureRowSize] = {};
    // Frames of input n (1, 2) lost since the start because the pump was held
    // up longer than the device's capture backlog lasts. Written by
    // PollInputLocked on the pump thread; read under the engine's lock.
    int64_t inputLostFrames[3] = {};
    // Generator slot b (0, 1) is entries b*blockSamples .. (b+1)*blockSamples-1.
    int16_t genBuffer[CaptureRowSize] = {};
};

// The spectrum rows of each source (1, 2), their shown copies and the
// averaged spectra.
struct SpectrumRows {
    // Row 1 is the left channel's bin frequencies, row 2 the right channel's.
    float binFreq[3][SpectrumRowSize] = {};
    float left[3][SpectrumRowSize] = {};
    float right[3][SpectrumRowSize] = {};
    float shownLeft[3][SpectrumRowSize] = {};
    float shownRight[3][SpectrumRowSize] = {};
    // [source 1..2][channel 1 = left, 2 = right][bin]
    float average[3][3][SpectrumRowSize] = {};
    uint32_t averageCount = 0;
    // Blocks folded into each source's mean since Start (entries 1, 2); each
    // mean is weighted by its own count, averageCount is what the window shows.
    uint32_t sourceAverageCount[3] = {};
};

// The tone level meter's readings per source (1, 2).
struct LevelReadings {
    float left[3] = {}, right[3] = {};      // sample units at the generator's frequencies
    float dbLeft[3] = {}, dbRight[3] = {};  // the same in dB
};

// A pair of trace colours, 0x00BBGGRR: entry 0 serves the generator curves of
// the averaged spectrum, entries 1 and 2 the display panels (and the test
// curves).
struct TracePair {
    uint32_t Left = 0;
    uint32_t Right = 0;
};

// How the panels show the rows: scales, colours and the plot geometry.
struct DisplaySettings {
    AnalysisWindow spectrumWindow = AnalysisWindow::Rectangular;  // read by the pump
    bool logSpectrum[3] = {};                                     // per panel (1, 2)
    bool splitChannels[3] = {};                                   // per panel
    bool meterInDb = false;
    int32_t colorScheme = 0;  // 1 dark, 2 light
    float waveTimeScale[3] = {};
    int32_t waveAmpScale[3] = {};
    int32_t specFreqSpan[3] = {};
    int32_t specAmpScale[3] = {};
    uint32_t plotBackground = 0;  // 0x00BBGGRR
    TracePair traceColor[3];
    int32_t plotLeft = 0, plotRight = 0, plotTop = 0, plotBottom = 0;
    int32_t plotQuarterRow = 0, plotMidRow = 0, plotThreeQuarterRow = 0;
    int32_t testLeft = 0, testRight = 0, testTop = 0, testBottom = 0;
    bool recBlink = false;  // the blinking recording mark is shown
};

// The recorder: whether it runs, from which sources, and into which file.
struct RecorderState {
    bool recording = false;
    bool fromGenerator = false, fromInput1 = false, fromInput2 = false;
    uint32_t startTime = 0;  // millisecond clock at start
    float seconds = 0.0f;
    QString file;
};

// The measurements: spectrum averaging, the sine sweep and its tables, and
// the localization.
struct MeasurementState {
    bool averageRunning = false;
    bool averageShowGenerator = false, averageShowDevice = false;
    bool sweepRunning = false;
    int32_t sweepCount = 0;
    float sweepFreqLeft[SweepTableSize] = {}, sweepFreqRight[SweepTableSize] = {};
    float sweepLevelLeft[SweepTableSize] = {}, sweepLevelRight[SweepTableSize] = {};
    bool localizationOn = false;
    float pulseDelay = 0.0f;  // ms
    float soundSpeed = 0.0f;  // m/s
};

// Where files go and the texts they are named and separated with.
struct FolderSettings {
    QString outputFolder;
    QString oldFolder;
    QChar decimalSeparator = QLatin1Char('.');  // of every number written (number_format.h)
    QChar listSeparator;                        // field separator of exported tables
    QString exportFileName, testTimeStamp;
    uint16_t mp3BitRate = 0;
    QChar mp3Mode;
    QString mp3FileName, mp3CommandLine;
};

class Engine {
  public:
    Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The lock the pump thread and the UI thread share: the pump holds it for
    // each tick, the UI thread around every access to state the pump reads or
    // writes. Not re-entrant: a routine whose name ends in "Locked" expects
    // its caller to hold it, every other routine that needs it takes it
    // itself. Never held while a dialog shows.
    std::mutex lock;

    // The steps the pump calls, which each room installs before the pump
    // starts (core/block_pump.h).
    PumpSteps pumpSteps;

    StreamFormat format;
    PumpCycle pump;
    GeneratorSettings generator;
    DeviceChoice devices;
    SampleRows samples;
    SpectrumRows spectra;
    LevelReadings levels;
    DisplaySettings display;
    RecorderState recorder;
    MeasurementState measurements;
    FolderSettings folders;

    // What the rooms keep of their own (ClearEngine leaves these alone).
    DspMemory dsp;
    DeviceLayerChoice deviceLayer;
    InputDevice inputs[3];  // inputs 1 and 2
    OutputDevice output;
    // The recorder's WAVE file and its write-out (files/), made with the
    // engine's first recording.
    RoomPart<files::RecordingFile> recordingFile;
    // The display panels' pictures, plot caches and peak hold (plots/), made
    // on the UI thread when first drawn.
    RoomPart<plots::PanelPlots> panels;

    // The dialog seam every message and question of this engine goes
    // through (UI thread): the one the owner installed, else `unscripted`,
    // which answers No and cancels.
    DialogSeam& Dialogs() { return dialogs_ ? *dialogs_ : unscripted; }
    // Installs `seam` (not owned); nullptr goes back to `unscripted`.
    void SetDialogs(DialogSeam* seam) { dialogs_ = seam; }
    ScriptedDialogs unscripted;

    // What the window's controls hand to the desktop (folders, pages, the
    // sound settings), through the seam the owner installed, else one that
    // opens nothing. UI thread.
    DesktopSeam& Desktop() { return desktop_ ? *desktop_ : noDesktop_; }
    void SetDesktop(DesktopSeam* seam) { desktop_ = seam; }

    // The timer that calls the pump (StartPumpTimer). After every member the
    // pump touches, so that it goes before them (its thread joined): no tick
    // runs once they are going.
    PeriodicTimer pumpTimer;

  private:
    DialogSeam* dialogs_ = nullptr;
    DesktopSeam* desktop_ = nullptr;
    NoDesktop noDesktop_;
};

// The format at the window's start: 44100 Hz, blocks of 0.1 s, spectra up to
// bin 1858 (20 kHz).
StreamFormat StartFormat();

// Gives the engine the start values that the main window's creation sets
// (format at 44100 Hz, generator, levels, display scales, the averaging's
// curves).
void SetStartValues(Engine& engine);

// Runs the engine at `rate` from now on: the format of that rate (blocks,
// bin width, highest bin, sample length). The rows of another rate are
// cleared (both sources' blocks and spectra, the averaged spectra and their
// counts), since their bins and frames meant other frequencies and times;
// the caller builds the bin table again. Call with the engine's lock held
// and no device open.
void SetStreamRate(Engine& engine, uint32_t rate);

// Puts the shared state (format to folders) back to its blank values, as a
// fresh engine has them; the rooms' own parts, the lock, the pump's steps and
// timer and the seams stay.
void ClearEngine(Engine& engine);

}  // namespace tonalyx
