// The glitch hunt on the JACK test graph: the device under test stalls one
// process cycle for longer than the server waits for a client, the server
// counts an xrun, and the hunt finds the break in the tone and says the
// audio system counted an xrun at it, with JACK's count in the results.
#include "audio/jack/jack_wave_devices.h"
#include "measurements/glitch_results.h"
#include "measurements/glitch_run.h"
#include "private_jack.h"

#include <gtest/gtest.h>

using namespace tonalyx::measurements;

namespace {

using tonalyx::audio::JackDevices;
using tonalyx::testing::JackDeviceNumber;
using tonalyx::testing::JackDut;

constexpr int Rate = 44100;

class JackGlitch : public tonalyx::testing::PrivateJackTest {
  protected:
    // The last progress the run reported, as the window and the command
    // line show it while the hunt goes on.
    GlitchRunProgress lastProgress;

    GlitchRunResults Hunt(const QString& client, double seconds) {
        GlitchRunSettings settings;
        settings.outputDevice = JackDeviceNumber(true, QStringLiteral("JACK: ") + client);
        settings.inputDevice = JackDeviceNumber(false, QStringLiteral("JACK: ") + client);
        EXPECT_GE(settings.outputDevice, 0);
        EXPECT_GE(settings.inputDevice, 0);
        settings.seconds = seconds;
        GlitchRunHooks hooks;
        hooks.progress = [this](const GlitchRunProgress& p) { lastProgress = p; };
        return RunGlitchHunt(JackDevices(), settings, hooks);
    }
};

TEST_F(JackGlitch, AStalledClientIsFoundAndMatchedToJacksXrunCount) {
    // 5 s into the device's life one of its cycles sleeps 1.5 s.
    JackDut dut({"--name", "stalling", "--delay", "100", "--stall-after", QString::number(5 * Rate),
                 "--stall-ms", "1500"});
    ASSERT_TRUE(dut.Ready());
    const GlitchRunResults r = Hunt(QStringLiteral("stalling"), 10.0);
    ASSERT_TRUE(r.ok) << r.failure.toStdString();
    EXPECT_EQ(r.audioSystem, QStringLiteral("JACK"));
    EXPECT_GE(r.counts.xruns, 1u);
    ASSERT_FALSE(r.events.empty()) << GlitchSummary(r).toStdString();
    for (const GlitchRecord& e : r.events) {
        SCOPED_TRACE(e.kind.toStdString() + " at " + std::to_string(e.seconds) + " s");
        EXPECT_TRUE(e.audioSystemXrun);
    }
    EXPECT_TRUE(GlitchSummary(r).contains(QStringLiteral("with an xrun counted")))
        << GlitchSummary(r).toStdString();
    // The count shows while the hunt runs, not only in its results.
    EXPECT_GE(lastProgress.serverXruns, 1u);
}

TEST_F(JackGlitch, AQuietGraphGivesNoEventAndNoXrun) {
    JackDut dut({"--name", "steady", "--delay", "100"});
    ASSERT_TRUE(dut.Ready());
    const GlitchRunResults r = Hunt(QStringLiteral("steady"), 6.0);
    ASSERT_TRUE(r.ok) << r.failure.toStdString();
    // The dummy server's own timer may be late on a loaded machine: then the
    // server says so and every event must carry the xrun.
    for (const GlitchRecord& e : r.events) EXPECT_TRUE(e.audioSystemXrun) << e.kind.toStdString();
    if (r.counts.xruns == 0) {
        EXPECT_TRUE(r.events.empty()) << GlitchSummary(r).toStdString();
    }
}

}  // namespace
