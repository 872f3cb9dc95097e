// The engine's start values and its reset.
#include "engine.h"

#include <algorithm>

namespace tonalyx {

StreamFormat StartFormat() { return FormatAtRate(DefaultRate); }

void SetStreamRate(Engine& engine, uint32_t rate) {
    if (engine.format.sampleRate == rate) return;
    engine.format = FormatAtRate(rate);
    SampleRows& samples = engine.samples;
    for (auto* row : {samples.left, samples.right, samples.shownLeft, samples.shownRight})
        std::fill(&row[0][0], &row[0][0] + 3 * SourceRowSize, int16_t{0});
    SpectrumRows& spectra = engine.spectra;
    for (auto* row : {spectra.left, spectra.right, spectra.shownLeft, spectra.shownRight})
        std::fill(&row[0][0], &row[0][0] + 3 * SpectrumRowSize, 0.0f);
    std::fill(&spectra.average[0][0][0], &spectra.average[0][0][0] + 9 * SpectrumRowSize, 0.0f);
    spectra.averageCount = 0;
    std::fill(std::begin(spectra.sourceAverageCount), std::end(spectra.sourceAverageCount), 0u);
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
