// The spectrum averaging as a measurement: Start clears the means and the
// count and lets the analyser fold every analysed block in; Stop ends it.
// The folding itself runs on the pump's thread inside AnalyseSpectrum, for
// every block of either source: a beat of the UI thread sees only the latest
// block, so it could not sum them all. The refresh step ends a run that has a
// length. UI thread; Start and Stop take the engine's lock, which the pump
// holds for each tick.
#pragma once

#include "core/engine.h"
#include "measurements/measurement.h"

#include <cstdint>

namespace tonalyx::measurements {

class SpectrumAveraging final : public Measurement {
  public:
    // Averaging of `engine`'s spectra.
    explicit SpectrumAveraging(Engine& engine) : engine_(engine) {}

    // A run that ends by itself once `ms` of the engine's clock have passed
    // since its start (the command line); 0, as at first: it runs until it is
    // stopped (the window).
    void SetLength(int64_t ms) { lengthMs_ = ms; }

    Beat Pace() const override { return Beat::Refresh; }
    // Count 0, means of both sources cleared (bins 0 ... MaxBin), then
    // AverageRunning set.
    void Start(int64_t clockMs) override;
    // Ends a run whose length has passed.
    void Step(const Tick& tick) override;
    // AverageRunning clear.
    bool Finished() const override;
    // AverageRunning cleared; the means and the count keep their values.
    void Stop() override;

    // AverageCount: blocks folded in since Start (read under the engine's lock).
    uint32_t Count() const;

  private:
    Engine& engine_;
    int64_t lengthMs_ = 0;
    int64_t startMs_ = 0;
};

}  // namespace tonalyx::measurements
