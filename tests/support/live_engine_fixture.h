// A fixture for tests of the live engine on one audio system: the test
// executable's engine on that system with its start values and the pump's
// steps (generator and analysis, devices, recorder) installed; after each
// test the pump stopped, the devices closed and the engine blank again.
#pragma once

#include "audio/audio_backend.h"
#include "audio/audio_systems.h"
#include "audio/playback_output.h"
#include "audio/pump_steps.h"
#include "audio/recording_input.h"
#include "core/block_pump.h"
#include "core/dialogs.h"
#include "core/engine.h"
#include "core/periodic_timer.h"
#include "dsp/pump_steps.h"
#include "dsp/spectrum.h"
#include "files/recorder.h"
#include "support/test_engine.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>

namespace tonalyx::testing {

class LiveEngineOn : public ::testing::Test {
  protected:
    explicit LiveEngineOn(const char* systemKey) : systemKey_(systemKey) {}

    void SetUp() override {
        Engine& engine = TestEngine();
        audio::UseAudioSystem(engine, audio::FindAudioSystem(QLatin1String(systemKey_)));
        engine.SetDialogs(&dialogs_);
        ClearEngine(engine);
        SetStartValues(engine);
        engine.pumpSteps = PumpSteps{};
        dsp::InstallDspPumpSteps(engine);
        audio::InstallAudioPumpSteps(engine);
        files::InstallRecorderPumpSteps(engine);
    }
    void TearDown() override {
        Engine& engine = TestEngine();
        StopPumpTimer(engine);
        audio::CloseInput(engine, 1);
        audio::CloseInput(engine, 2);
        audio::CloseOutput(engine);
        engine.pumpSteps = PumpSteps{};
        engine.SetDialogs(nullptr);
        audio::UseAudioSystem(engine, nullptr);
        ClearEngine(engine);
    }
    // The engine at `rate`, the devices listed.
    static void RunEngineAt(uint32_t rate) {
        Engine& engine = TestEngine();
        {
            std::lock_guard lock(engine.lock);
            SetStreamRate(engine, rate);
            dsp::BuildBinTable(engine);
        }
        audio::ListInputDevices(engine);
        audio::ListOutputDevices(engine);
    }

    ScriptedDialogs dialogs_;

  private:
    const char* systemKey_;
};

}  // namespace tonalyx::testing
