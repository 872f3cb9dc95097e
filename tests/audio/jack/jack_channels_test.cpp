// The report on chosen channels through the private JACK graph: a device
// under test with N ports each way and known leakage between them
// (tonalyx_jack_dut --channels N --crosstalk DB), one port per channel of
// the program's client. The latency reads to the frame, the level of every
// channel and the whole crosstalk matrix read the device's own, and a device
// with fewer ports than the channels asked for is refused in words before
// anything plays.
#include "audio/jack/jack_session.h"
#include "audio/jack/jack_wave_devices.h"
#include "report/loopback_report.h"
#include "private_jack.h"
#include "support/channel_matrix_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

using namespace tonalyx::report;
using namespace tonalyx::audio;

using tonalyx::audio::JackDevices;
using tonalyx::testing::JackDeviceNumber;
using tonalyx::testing::JackDut;
using tonalyx::testing::JackPeriodFrames;

namespace {

struct Leak {
    int from, to;  // device channels, from 1
    double db;
};

struct JackChannelCase {
    const char* name;
    int channels;
    int delayFrames;
    double everyDb;            // leakage between every pair
    std::vector<Leak> uneven;  // pairs set apart
    SampleFormat format;
};

double LeakDb(const JackChannelCase& c, int from, int to) {
    for (const Leak& l : c.uneven)
        if (l.from == from && l.to == to) return l.db;
    return c.everyDb;
}

class JackChannels : public tonalyx::testing::PrivateJackTest {
  protected:
    static ReportSettings Settings(const QString& client, int channels,
                                   SampleFormat format = SampleFormat::S16) {
        ReportSettings settings;
        settings.format = format;
        settings.outputDevice = JackDeviceNumber(true, QStringLiteral("JACK: ") + client);
        settings.inputDevice = JackDeviceNumber(false, QStringLiteral("JACK: ") + client);
        EXPECT_GE(settings.outputDevice, 0);
        EXPECT_GE(settings.inputDevice, 0);
        for (int c = 1; c <= channels; ++c) settings.channels.push_back(c);
        return settings;
    }
};

class JackChannelPaths : public JackChannels,
                         public ::testing::WithParamInterface<JackChannelCase> {};

TEST_P(JackChannelPaths, DelayLevelsAndTheCrosstalkMatrixReadTheDevice) {
    const JackChannelCase& c = GetParam();
    QStringList arguments{"--name",      c.name,
                          "--channels",  QString::number(c.channels),
                          "--delay",     QString::number(c.delayFrames),
                          "--crosstalk", QString::number(c.everyDb)};
    for (const Leak& l : c.uneven)
        arguments << QStringLiteral("--crosstalk%1-%2").arg(l.from).arg(l.to)
                  << QString::number(l.db);
    JackDut dut(arguments);
    ASSERT_TRUE(dut.Ready());
    const int count = c.channels;
    EXPECT_EQ(JackDevices()
                  .OutputDeviceFormat(JackDeviceNumber(true, QStringLiteral("JACK: ") + c.name))
                  .channels,
              count);
    const ReportResults r = RunLoopbackReport(JackDevices(), Settings(c.name, count, c.format));
    ASSERT_TRUE(r.measured) << r.failure.toStdString();
    // The dummy server's own timer can be late on a busy machine: the run
    // then fails naming the xrun, and the figures are still read.
    if (r.xruns > 0) {
        EXPECT_EQ(r.verdict, Verdict::Fail);
        EXPECT_TRUE(r.verdictReasons.front().contains(QStringLiteral("xrun")));
    }
    // The device's delay and the one period of the feedback connection, to
    // the frame, on one clock.
    EXPECT_NEAR(r.latencyFrames, c.delayFrames + JackPeriodFrames, 0.01);
    EXPECT_NEAR(r.driftPpm, 0.0, 0.01);
    EXPECT_TRUE(r.clockTied);
    ASSERT_EQ(r.ChannelCount(), count);
    ASSERT_EQ(r.crosstalk.channels, count);
    std::cout << c.name << ": latency " << r.latencyFrames << " frames, xruns " << r.xruns << "\n";
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(r.ChannelName(i), QStringLiteral("ch%1").arg(i + 1));
        EXPECT_FALSE(r.channels.dead[i]) << i;
    }
    ExpectChannelMatrix(
        r, -1.0, [&c](int from, int to) { return LeakDb(c, from + 1, to + 1); }, 0.1);
    // What was read, for the record of the run.
    for (int k = 0; k < 3; ++k)
        for (int from = 0; from < count; ++from)
            for (int to = 0; to < count; ++to)
                if (const auto& cell = r.crosstalk.At(k, from, to))
                    std::cout << "  ch" << from + 1 << "->ch" << to + 1 << " @"
                              << CrosstalkFrequenciesHz[k] << ": " << cell->db << " dB\n";
}

// Four channels in 16 bits: -60 and -50 dB read within 0.02 dB. Eight in
// float, where the path is exact: in 16 bits a -70 dB leak (a -71 dBFS tone)
// is rounded to the step on its way back undithered, and reads -69.88 dB at
// 10 kHz, -69.97 at 1 kHz.
INSTANTIATE_TEST_SUITE_P(
    Devices, JackChannelPaths,
    ::testing::Values(JackChannelCase{"four", 4, 100, -60.0, {{1, 2, -50.0}}, SampleFormat::S16},
                      JackChannelCase{"eight", 8, 37, -70.0, {{3, 7, -62.0}}, SampleFormat::F32}),
    [](const ::testing::TestParamInfo<JackChannelCase>& testCase) {
        return std::string(testCase.param.name);
    });

// Two ports each way: four channels are refused before anything plays, by
// the report in the words of every audio system, and by the device layer
// itself, which names the ports it has; its detail lists them.
TEST_F(JackChannels, MoreChannelsThanTheDeviceHasAreRefused) {
    JackDut dut({"--name", "stereo", "--channels", "2"});
    ASSERT_TRUE(dut.Ready());
    const ReportResults r = RunLoopbackReport(JackDevices(), Settings("stereo", 4));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.measured);
    EXPECT_EQ(r.failure.toStdString(),
              "The playback device has 2 channel(s); channel 4 was asked for.");

    const int playback = JackDeviceNumber(true, QStringLiteral("JACK: stereo"));
    EXPECT_EQ(JackDevices().DeviceDetail(true, playback).toStdString(),
              "takes 2 channel(s) (in_1 in_2), 44100 Hz (the server's), 32-bit float");
    WaveFormat four;
    four.channels = 4;
    four.blockAlign = 8;
    four.avgBytesPerSec = 44100 * 8;
    std::unique_ptr<WaveStream> stream;
    ASSERT_EQ(JackDevices().OpenOutput(playback, four, &stream), WaveErrorBadFormat);
    EXPECT_EQ(JackDevices().OpenErrorText(WaveErrorBadFormat).toStdString(),
              "JACK: stereo has 2 channels (ports); 4 were asked for");
    // The stereo stream still opens on it, and after a refusal the layer
    // has nothing more to say than the code.
    WaveFormat stereo;
    ASSERT_EQ(JackDevices().OpenOutput(playback, stereo, &stream), WaveOk);
    EXPECT_EQ(JackDevices().OpenErrorText(WaveErrorBusy), WaveErrorText(WaveErrorBusy));
}

}  // namespace
