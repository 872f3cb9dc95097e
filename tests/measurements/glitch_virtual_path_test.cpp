// Faults injected by the virtual devices' path, found by the glitch hunt in
// what the recording device captured: a minute of a 997 Hz tone played and
// recorded in one full-duplex run on the virtual clock, through a path with
// noise and clock drift, every fault found at its frame and named.
#include "audio/audio_backend.h"
#include "audio/virtual/loopback_path_text.h"
#include "audio/virtual/virtual_loopback.h"
#include "glitch_tone.h"
#include "report/duplex_run.h"
#include "support/manual_virtual_audio.h"
#include "support/test_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace tonalyx::measurements;
using namespace tonalyx::report;
using namespace tonalyx::audio;

namespace {

constexpr int Rate = 44100;  // the virtual devices' rate
constexpr int AdvanceFrames = 2205;

class GlitchVirtualPath : public ManualVirtualAudioTest {};

StereoSignal Tone(double seconds) {
    StereoSignal s;
    s.rate = Rate;
    const auto frames = static_cast<size_t>(seconds * Rate);
    s.left.resize(frames);
    s.right.resize(frames);
    for (size_t n = 0; n < frames; ++n) {
        const double phase = 2.0 * std::numbers::pi * 997.0 * static_cast<double>(n) / Rate;
        s.left[n] = 0.5 * std::sin(phase);
        s.right[n] = 0.5 * std::sin(phase + 1.0);
    }
    return s;
}

}  // namespace

TEST_F(GlitchVirtualPath, InjectedFaultsAreFoundWhereThePathPutThem) {
    LoopbackPath path;
    QString error;
    ASSERT_TRUE(ParseLoopbackPath(
        QStringLiteral("noise=-90,drift=20,delay=300,"
                       "glitch=drop@12.5:1,gap@30:10,insert@41:3,click@55:-20,level@57.5:-1"),
        &path, &error))
        << error.toStdString();
    VirtualLoopback().SetPath(0, path);
    DuplexHooks hooks;
    hooks.wait = [] { VirtualLoopback().Advance(AdvanceFrames); };
    const DuplexResult run = RunDuplex(WaveDevices(TestEngine()), {}, Tone(60.0), hooks);
    ASSERT_TRUE(run.ok) << run.failure.toStdString();

    // The capture holds the delay's silence, then the tone: feed 59 s of it
    // in 0.1 s blocks, as the pump hands them on.
    GlitchSettings settings;
    settings.sampleRate = Rate;
    EventLog log;
    GlitchHunt hunt(settings, log);
    std::vector<float> block(2 * 4410);
    for (int first = 0; first < 59 * Rate; first += 4410) {
        for (int k = 0; k < 4410; ++k) {
            block[2 * k] = static_cast<float>(run.capture.left[first + k]);
            block[2 * k + 1] = static_cast<float>(run.capture.right[first + k]);
        }
        hunt.Feed(block.data(), 4410);
    }
    hunt.Finish();
    ToneShape shape;
    shape.rate = Rate;
    ExpectFaultsFound(path.faults, log.events, shape);
}
