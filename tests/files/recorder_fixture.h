// A clean recorder for each test: fresh shared state, an empty output folder,
// scripted dialogs, and pump steps whose generator writes a block pattern
// that tells every block apart (block k, sample j = k * 8820 + j, wrapped).
#pragma once

#include "core/block_pump.h"
#include "core/dialogs.h"
#include "support/test_dialogs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Sample j of generated block k.
int16_t PatternSample(int block, int j);
// The samples of blocks `first` .. `first + count - 1`, back to back.
std::vector<int16_t> PatternBlocks(int first, int count);
// How many pattern blocks have been generated since the fixture started.
int GeneratedBlocks();

class RecorderTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Ticks the pump `ticks` times.
    void Tick(int ticks);
    // Starts a recording of the generator; expects it to start.
    void StartGeneratorRecording();

    QTemporaryDir dir_;
    TestDialogs dialogs_;
    tonalyx::PumpSteps saved_;
};
