// The live commands at another rate: --rate runs the devices (here the
// virtual ones, which take the rate they are given) and every table and
// figure at it; a rate the program does not run at is bad usage.
#include "cli_run.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The tests run the live commands with --rate and parse the whole of stdout as JSON, so any stray
// text there would leave an empty object and fail the checks. Expected values are worked out from
// the rate, which shows that it reaches the calculations and not just the reported sample_rate.
// The last test covers refused rates, where the text on stderr is compared instead.
TEST(CliRate, SweepAt48000ReadsTheLoopAtEveryFrequency) {
    const CliRun run = RunTonalyx(
        {"sweep", "--virtual-audio", "--rate", "48000", "--output", "0", "--input", "0", "--json"},
        60000);
    ASSERT_EQ(run.status, 0) << run.err.constData();
    const QJsonObject result = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(result["sample_rate"].toInt(), 48000);
    const QJsonArray points = result["points"].toArray();
    // Stops the test before points[278] is read from a shorter list.
    ASSERT_EQ(points.size(), 279);
    EXPECT_EQ(points[0].toObject()["frequency_hz"].toDouble(), 20.0);
    // The sweep must end on exactly 20 kHz, so the comparison has no tolerance.
    EXPECT_EQ(points[278].toObject()["frequency_hz"].toDouble(), 20000.0);
    // Without --path the loop returns the tone unchanged, so each point must read 0 dB.
    for (const QJsonValue& point : points)
        EXPECT_NEAR(point.toObject()["level_left_db"].toDouble(), 0.0, 0.01)
            << point.toObject()["frequency_hz"].toDouble();
}

TEST(CliRate, AverageAt96000HasTheBinsOfTheRate) {
    const CliRun run = RunTonalyx({"average", "--virtual-audio", "--rate", "96000", "--input", "0",
                                   "--seconds", "1", "--json", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err.constData();
    const QJsonObject result = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(result["sample_rate"].toInt(), 96000);
    const QJsonArray bins = result["bins"].toArray();
    // Bins 0 ... 853 of 23.4375 Hz: those below 20 kHz.
    ASSERT_EQ(bins.size(), 854);
    // 853 x 23.4375 = 19992.1875, while bin 854 would be at 20015.625 Hz, past 20 kHz.
    EXPECT_DOUBLE_EQ(bins[853].toObject()["frequency_hz"].toDouble(), 19992.1875);
    EXPECT_DOUBLE_EQ(bins[1].toObject()["frequency_hz"].toDouble(), 23.4375);
}

TEST(CliRate, LocalizeAt48000FindsTheMicrophoneInTheMiddle) {
    const CliRun run = RunTonalyx({"localize", "--virtual-audio", "--rate", "48000", "--output",
                                   "0", "--input", "0", "--seconds", "1", "--json"});
    ASSERT_EQ(run.status, 0) << run.err.constData();
    const QJsonObject result = QJsonDocument::fromJson(run.out).object();
    // 960 samples of 0.0208333 ms.
    EXPECT_NEAR(result["pulse_spacing_ms"].toDouble(), 19.99997, 1e-5);
    // The pulses come back as far apart as they were sent, 20 ms or 960 samples at 48000 Hz, which
    // puts the microphone at the centre.
    EXPECT_EQ(result["x_cm"].toDouble(), 0.0);
}

TEST(CliRate, ARateTheProgramDoesNotRunAtIsBadUsage) {
    // The rates are text because the message must quote the argument as typed; "44.1" shows that a
    // value in kHz is not taken for 44100.
    for (const char* rate : {"32000", "44.1", "192000"}) {
        const CliRun run = RunTonalyx(
            {"average", "--virtual-audio", "--rate", rate, "--input", "0", "--seconds", "1"});
        EXPECT_EQ(run.status, 2) << rate;
        // Comparing all of stderr also proves that nothing else was printed.
        EXPECT_EQ(run.err, QByteArray("tonalyx average: --rate must be 44100, 48000, 88200 or "
                                      "96000, not '") +
                               rate + "'\n");
    }
}

}  // namespace
