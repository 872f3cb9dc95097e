// The 4096-point spectrum analyser with its running average, and the table of
// bin frequencies for the spectrum plots. AnalyseSpectrumLocked runs on the
// pump thread with the engine's lock held; BuildBinTable runs on the UI thread
// (the pump does not read the table).
#pragma once

#include "core/engine.h"

namespace tonalyx::dsp {

// Magnitude spectra of both channels of source s (1 or 2) from SamplesLeft /
// SamplesRight entries 1..4096 into SpectrumLeft[s] / SpectrumRight[s], bins
// 0..MaxBin; folds them into SpectrumAverage while AverageRunning is set.
// A full-scale sine on a bin reads 32767 there, with every SpectrumWindow
// (a window's coherent gain is divided out). Allocates nothing.
void AnalyseSpectrumLocked(Engine& engine, int s);

// BinFreqLeft[k] = BinFreqRight[k] = k * the format's bin width (single
// float), k = 0..MaxBin.
void BuildBinTable(Engine& engine);

}  // namespace tonalyx::dsp
