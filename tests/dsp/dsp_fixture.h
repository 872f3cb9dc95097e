// Test fixture for the generator and analysis: every test starts from the
// state the main window's creation sets, and leaves the state reset.
#pragma once

#include "core/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

using tonalyx::AnalysisWindow;
using tonalyx::Engine;

class DspTest : public testing::Test {
  protected:
    void SetUp() override { tonalyx::SetStartValues(engine); }
    std::unique_ptr<Engine> owned_ = std::make_unique<Engine>();
    Engine& engine = *owned_;
};

template <typename Param>
class DspTestP : public DspTest, public testing::WithParamInterface<Param> {};

// Writes sample(m) to entries 0..BlockFrames-1 of both channels of source s.
inline void FillSource(Engine& engine, int s, const std::function<double(int)>& sample) {
    for (int m = 0; m < engine.format.blockFrames; ++m) {
        const auto v = static_cast<int16_t>(std::nearbyint(sample(m)));
        engine.samples.left[s][m] = v;
        engine.samples.right[s][m] = v;
    }
}
