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
        tonalyx::audio::UseVirtualAudio(TestEngine(), true, tonalyx::audio::VirtualClock::Manual);
        tonalyx::audio::VirtualLoopback().Restore();
    }
    void TearDown() override {
        tonalyx::audio::VirtualLoopback().Restore();
        tonalyx::audio::UseVirtualAudio(TestEngine(), false);
    }
};
