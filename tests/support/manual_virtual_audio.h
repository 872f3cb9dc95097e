// A test on the virtual devices with their clock moved by hand, the path
// restored before and after.
#pragma once

#include "audio/audio_backend.h"
#include "audio/virtual/virtual_loopback.h"
#include "support/test_engine.h"

#include <gtest/gtest.h>

class ManualVirtualAudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UseVirtualAudio(TestEngine(), true, VirtualClock::Manual);
        VirtualLoopback().Restore();
    }
    void TearDown() override {
        VirtualLoopback().Restore();
        UseVirtualAudio(TestEngine(), false);
    }
};
