// The engine's start values and its reset.
#include "engine.h"

namespace tonalyx {

StreamFormat StartFormat() {
    StreamFormat format;
    format.sampleRate = 44100;
    format.blockFrames = 4410;
    format.blockSamples = 2 * format.blockFrames;
    format.maxBin = 1858;
    return format;
}

void SetStartValues(Engine& engine) {
    engine.format = StartFormat();
    GeneratorSettings& generator = engine.generator;
    generator.on = true;
    generator.waveSine = true;
    generator.wavePulse = generator.waveNoise = false;
    generator.pulseWidthLeft = generator.pulseWidthRight = 1;
    generator.freqLeft = 10.0f;
    generator.freqRight = 20.0f;
    engine.levels.dbLeft[2] = engine.levels.dbRight[2] = -120.0f;
    DisplaySettings& display = engine.display;
    display.logSpectrum[1] = display.logSpectrum[2] = true;
    for (int panel = 1; panel <= 2; ++panel) {
        display.waveAmpScale[panel] = 100;
        display.waveTimeScale[panel] = 10.0f;
        display.specAmpScale[panel] = 100;
        display.specFreqSpan[panel] = 20;
    }
    display.meterInDb = true;
    engine.measurements.averageShowGenerator = engine.measurements.averageShowDevice = true;
}

void ClearEngine(Engine& engine) {
    engine.format = StreamFormat{};
    engine.pump = PumpCycle{};
    engine.generator = GeneratorSettings{};
    engine.devices = DeviceChoice{};
    engine.samples = SampleRows{};
    engine.spectra = SpectrumRows{};
    engine.levels = LevelReadings{};
    engine.display = DisplaySettings{};
    engine.recorder = RecorderState{};
    engine.measurements = MeasurementState{};
    engine.folders = FolderSettings{};
}

}  // namespace tonalyx
