// The loopback report through ALSA on a PCM that behaves like a card with a
// cable from its output to its input (the test PCM's loop: what plays at a
// moment of its clock comes back `delay` frames later): the capture is tied
// to the first played frame by the PCMs' own status, so the latency is the
// cable's delay to within a frame, and the bit-exactness check says the path
// passes the samples untouched, or how many it changed when the loop flips
// the lowest bit of every thousandth sample that is not silence.
#include "alsa_test_config.h"
#include "report_rerun.h"

#include "audio/alsa/alsa_wave_devices.h"
#include "audio/audio_backend.h"
#include "report/loopback_report.h"

#include "support/test_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace tonalyx::audio;
using namespace tonalyx::report;

namespace {

constexpr int CableFrames = 100;

void UseCardLoops() {
    static bool done = false;
    if (done) return;
    done = true;
    const AlsaTestConfig config = UseAlsaTestConfig();
    SetAlsaTestConfigExtra(config, QStringLiteral(R"(
pcm.tonalyx_cardloop { type tonalyx_clocked rate 44100 loop true delay %1
                       hint { show on description "Test card with a cable" } }
pcm.tonalyx_cardloop_flips { type tonalyx_clocked rate 44100 loop true delay %1 flip_every 1000
                             hint { show on description "Test card that flips bits" } }
)")
                                       .arg(CableFrames));
    UseVirtualAudio(TestEngine(), false);
}

ReportResults ReportThrough(const char* pcm) {
    UseCardLoops();
    AlsaWaveDevices& alsa = AlsaDevices();
    ReportSettings settings;
    settings.outputDevice = static_cast<int>(alsa.OutputDeviceIds().indexOf(pcm));
    settings.inputDevice = static_cast<int>(alsa.InputDeviceIds().indexOf(pcm));
    if (settings.outputDevice < 0 || settings.inputDevice < 0) {
        ReportResults missing;
        missing.failure = QStringLiteral("the PCM is not listed");
        return missing;
    }
    return ReportRerunWhileHeldUp(alsa, settings);
}

}  // namespace

TEST(AlsaCardLoop, TheLatencyIsTheCableToTheFrameAndTheBitsComeBackUntouched) {
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const ReportResults r = ReportThrough("tonalyx_cardloop");
        ASSERT_TRUE(r.ok) << r.failure.toStdString();
        std::cout << "latency " << QString::number(r.latencyFrames, 'f', 4).toStdString()
                  << " frames; " << r.bitExact.text.toStdString() << "\n";
        EXPECT_TRUE(r.clockTied);
        EXPECT_EQ(r.xruns, 0u);
        // To the frame: the test PCM's position moves in whole frames and is
        // read when the program asks (a card's driver stamps the moment it
        // moved), so each stream's reading may be up to a frame old.
        EXPECT_LE(std::abs(r.latencyFrames - CableFrames), 1.0 + 1e-3) << r.latencyFrames;
        EXPECT_TRUE(r.bitExact.checked) << r.bitExact.text.toStdString();
        EXPECT_TRUE(r.bitExact.equal) << r.bitExact.text.toStdString();
        EXPECT_EQ(r.bitExact.differingSamples, 0);
        EXPECT_GT(r.bitExact.comparedSamples, 44100 * 2);
        EXPECT_TRUE(r.Healthy()) << r.verdictReasons.join('|').toStdString();
    }
}

TEST(AlsaCardLoop, AFlippedLowestBitInOneSampleOfAThousandIsCountedAndNamed) {
    const ReportResults r = ReportThrough("tonalyx_cardloop_flips");
    ASSERT_TRUE(r.ok) << r.failure.toStdString();
    std::cout << r.bitExact.text.toStdString() << "\n";
    EXPECT_TRUE(r.bitExact.checked) << r.bitExact.text.toStdString();
    EXPECT_FALSE(r.bitExact.equal);
    EXPECT_EQ(r.bitExact.maxDifferenceLsb, 1.0);
    // One in a thousand of the samples that are not silence: fewer than a
    // thousandth of all compared, more than a tenth of that.
    const double thousandth = r.bitExact.comparedSamples / 1000.0;
    EXPECT_LE(static_cast<double>(r.bitExact.differingSamples), thousandth);
    EXPECT_GT(static_cast<double>(r.bitExact.differingSamples), thousandth / 10);
    EXPECT_TRUE(r.bitExact.text.startsWith(QStringLiteral("Not bit-transparent")))
        << r.bitExact.text.toStdString();
}
