// The analyser's working state, owned: one Engine per window or command run,
// made of one struct per subsystem. The window and the command line each
// create theirs on the heap (the sample and spectrum rows make it large) and
// pass it on; the block pump and the UI thread share it under AudioLock (see
// audio_lock.h and docs/architecture.md).
//
// Every member starts at its blank value (zero, false, empty), as a fresh
// process would see it; SetStartValues gives it the values the window's
// creation sets.
#pragma once

#include "core/block_format.h"
#include "core/stream_format.h"

#include <QChar>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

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
    // up longer than the device's capture backlog lasts. Written by PollInput
    // on the pump thread; read under AudioLock.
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

// The window the spectrum analyser applies to its 4096 samples before the
// transform. Rectangular is no window at all.
enum class AnalysisWindow : int32_t { Rectangular = 0, Hann = 1, BlackmanHarris = 2 };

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
    QChar listSeparator;  // field separator of exported tables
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
};

// The format at the window's start: 44100 Hz, blocks of 0.1 s, spectra up to
// bin 1858 (20 kHz).
StreamFormat StartFormat();

// Gives the engine the start values that the main window's creation sets
// (format at 44100 Hz, and of the subsystems moved into the engine so far
// theirs).
void SetStartValues(Engine& engine);

// Runs the engine at `rate` from now on: the format of that rate (blocks,
// bin width, highest bin, sample length). The rows of another rate are
// cleared (both sources' blocks and spectra, the averaged spectra and their
// counts), since their bins and frames meant other frequencies and times;
// the caller builds the bin table again. Call with AudioLock held and no
// device open.
void SetStreamRate(Engine& engine, uint32_t rate);

// Puts every member back to its blank value, as a fresh engine has it.
void ClearEngine(Engine& engine);

// The engine of this process's window or command, for code that no owner
// reaches with a reference yet. Set by whoever creates the engine (through
// CurrentEngineScope); calling it while none is set ends the program with a
// message. Read by the pump and device threads, so the pointer is atomic.
Engine& CurrentEngine();

// Makes `engine` the current one for this object's lifetime, then restores
// the one before. The swap happens under AudioLock, so a running pump tick
// never sees an engine go away beneath it.
class CurrentEngineScope {
  public:
    explicit CurrentEngineScope(Engine& engine);
    ~CurrentEngineScope();
    CurrentEngineScope(const CurrentEngineScope&) = delete;
    CurrentEngineScope& operator=(const CurrentEngineScope&) = delete;

  private:
    Engine* previous_;
};

// A fresh engine on the heap, current while this object lives: what the
// window's program, a command run, a test or a benchmark creates.
class OwnedEngine {
  public:
    OwnedEngine() : engine_(std::make_unique<Engine>()), current_(*engine_) {}
    Engine& engine() { return *engine_; }

  private:
    std::unique_ptr<Engine> engine_;
    CurrentEngineScope current_;
};

}  // namespace tonalyx
