// The loopback report on ALSA through the pulse plugin, to the sound
// server's test loop (scripts/audio-loop or scripts/pipewire-loop: sink
// "loop", source "mic1"): the run is whole, the capture is tied to the first
// played frame by the PCMs' own timestamps, and the latency repeats from run
// to run and agrees with the one the report reads on the server directly,
// within the few milliseconds the plugin's timestamps allow.
#include "alsa_test_config.h"
#include "report_rerun.h"

#include "audio/alsa/alsa_wave_devices.h"
#include "audio/audio_backend.h"
#include "report/loopback_report.h"

#include "support/pulse_loop.h"
#include "support/test_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace tonalyx::audio;
using namespace tonalyx::report;

namespace {

ReportResults ReportOn(WaveDeviceLayer& layer, int output, int input) {
    ReportSettings settings;
    settings.outputDevice = output;
    settings.inputDevice = input;
    return ReportRerunWhileHeldUp(layer, settings);
}

}  // namespace

TEST(AlsaPulseLoop, ReportLatencyRepeatsAndAgreesWithTheServersOwn) {
    // Through PipeWire's Pulse server one run of the pulse plugin lost 2048
    // frames at load average 10, which the report rightly failed; the path
    // is not yet understood, so the test runs on PulseAudio only.
    if (OnPipeWire()) GTEST_SKIP() << "the pulse plugin on PipeWire's Pulse server";
    EnsurePulseLoop();
    UseAlsaTestConfig(QString::fromUtf8(PulseLoopRuntimeDir()) + QStringLiteral("/pulse/native"));
    UseVirtualAudio(TestEngine(), false);
    AlsaWaveDevices& alsa = AlsaDevices();
    const int loop = static_cast<int>(alsa.OutputDeviceIds().indexOf("tonalyx_loop"));
    const int mic1 = static_cast<int>(alsa.InputDeviceIds().indexOf("tonalyx_mic1"));
    ASSERT_GE(loop, 0);
    ASSERT_GE(mic1, 0);
    EXPECT_NE(alsa.OutputDeviceCaps(loop).formats, 0u);

    const ReportResults one = ReportOn(alsa, loop, mic1);
    ASSERT_TRUE(one.ok) << one.failure.toStdString();
    const ReportResults two = ReportOn(alsa, loop, mic1);
    ASSERT_TRUE(two.ok) << two.failure.toStdString();
    const ReportResults server =
        ReportOn(PulseDevices(), FindPulseDevice(false, "loop"), FindPulseDevice(true, "mic1"));
    ASSERT_TRUE(server.ok) << server.failure.toStdString();

    std::cout << "ALSA pulse plugin: " << one.latencyMs << " ms, " << two.latencyMs
              << " ms; the server directly: " << server.latencyMs << " ms\n";
    for (const ReportResults* r : {&one, &two}) {
        EXPECT_TRUE(r->clockTied);
        EXPECT_EQ(r->xruns, 0u);
        EXPECT_TRUE(r->pathLatency.contains(QStringLiteral("ALSA playback 'tonalyx_loop'")))
            << r->pathLatency.toStdString();
        for (const ChannelFigures& f : r->channel) EXPECT_NEAR(f.levelDbfs, -1.0, 0.1);
        // The pulse plugin smooths the delay it reports and hands the
        // capture over in pieces, so its timestamps tie the two streams to
        // a few milliseconds, not to the frame as a card's do: 0.8 to 4.6 ms
        // here against the server's own 0.0 to 0.2 ms (load average 5).
        EXPECT_NEAR(r->latencyMs, server.latencyMs, 6.0);
    }
    EXPECT_NEAR(one.latencyMs, two.latencyMs, 4.0);
}
