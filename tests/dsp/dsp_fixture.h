// Test fixture for the generator and analysis: every test starts from the
// state the main window's creation sets, and leaves the state reset.
#pragma once

#include "core/state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

class DspTest : public testing::Test {
  protected:
    void SetUp() override {
        ResetSharedState();
        SetStartValues();
    }
    void TearDown() override { ResetSharedState(); }
};

template <typename Param>
class DspTestP : public DspTest, public testing::WithParamInterface<Param> {};

// Writes sample(m) to entries 0..BlockFrames-1 of both channels of source s.
inline void FillSource(int s, const std::function<double(int)>& sample) {
    for (int m = 0; m < CurrentEngine().format.blockFrames; ++m) {
        const auto v = static_cast<int16_t>(std::nearbyint(sample(m)));
        CurrentEngine().samples.left[s][m] = v;
        CurrentEngine().samples.right[s][m] = v;
    }
}
