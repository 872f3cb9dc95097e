// The report on four channels of a real sound server: a four-channel null
// sink loaded into the test loop's server for the test (and unloaded after
// it), played and recorded from its monitor through a four-channel remapped
// source (as the stereo loop records its monitor as "mic1"): the monitor
// itself hands on the sink's sound when the sink renders it, ahead of the
// time the sink's clock says it plays, so a run recorded from the monitor
// reads a latency of minus the sink's own (-32 to -45 ms, changing from run
// to run); the remapped source reads the path. On PulseAudio, as in the
// stereo loop, a silent source is kept flowing into the sink with a short
// latency: a null sink with nothing else to play renders in blocks as long
// as the report's own two-second stream buffer, and its monitor then
// delivers them in bursts larger than the recording's buffers. The server neither remixes nor
// converts (one format end to end), so every channel comes back as played:
// the null sink's monitor is its own sound, at once, with nothing leaking
// between channels.
#include "audio/audio_backend.h"
#include "report/loopback_report.h"

#include "support/pulse_loop.h"
#include "support/test_engine.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <cmath>
#include <iostream>
#include <optional>

using namespace tonalyx::report;
using namespace tonalyx::audio;

namespace {

// A module of the loop's server for as long as the object lives.
class LoadedModule {
  public:
    explicit LoadedModule(const QStringList& arguments) {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), QStringList{"load-module"} + arguments);
        if (pactl.waitForFinished(10000) && pactl.exitCode() == 0)
            index_ = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
    }
    ~LoadedModule() {
        if (!index_.isEmpty())
            QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), index_});
    }
    bool Loaded() const { return !index_.isEmpty(); }

  private:
    QString index_;
};

// The sink's channels are named as the program's four-channel streams name
// theirs (the WAVE order: front left, front right, centre, LFE). PulseAudio
// passes a stream's channels on one for one whatever their names; PipeWire
// matches them by name, and a stream of these four into a sink of front and
// rear channels came back silent there.
TEST(RealLoopChannels, FourChannelsOfANullSinkComeBackEachAsPlayed) {
    EnsurePulseLoop();
    UseVirtualAudio(TestEngine(), false);
    const LoadedModule quad({"module-null-sink", "sink_name=tonalyx_quad", "rate=44100",
                             "channels=4", "format=s16le",
                             "channel_map=front-left,front-right,front-center,lfe",
                             "sink_properties=device.description=tonalyx_quad"});
    ASSERT_TRUE(quad.Loaded());
    // PulseAudio only: PipeWire's graph runs in short quanta whatever is
    // connected (and its Pulse server has no null source).
    std::optional<LoadedModule> silence, flowing;
    if (!OnPipeWire()) {
        silence.emplace(QStringList{"module-null-source", "source_name=tonalyx_quad_silence",
                                    "rate=44100", "channels=4"});
        ASSERT_TRUE(silence->Loaded());
        flowing.emplace(QStringList{"module-loopback", "source=tonalyx_quad_silence",
                                    "sink=tonalyx_quad", "latency_msec=200",
                                    "source_dont_move=true", "sink_dont_move=true"});
        ASSERT_TRUE(flowing->Loaded());
    }
    const LoadedModule recorded({"module-remap-source", "source_name=tonalyx_quad_mic",
                                 "source_properties=device.description=tonalyx_quad_mic",
                                 "master=tonalyx_quad.monitor", "channels=4",
                                 "channel_map=front-left,front-right,front-center,lfe",
                                 "master_channel_map=front-left,front-right,front-center,lfe"});
    ASSERT_TRUE(recorded.Loaded());
    const int sink = FindPulseDevice(false, "tonalyx_quad");
    const int monitor = FindPulseDevice(true, "tonalyx_quad_mic");
    ASSERT_GE(sink, 0);
    ASSERT_GE(monitor, 0);
    EXPECT_EQ(PulseDevices().OutputDeviceFormat(sink).channels, 4);
    EXPECT_EQ(PulseDevices().InputDeviceFormat(monitor).channels, 4);

    ReportSettings settings;
    settings.outputDevice = sink;
    settings.inputDevice = monitor;
    settings.channels = {1, 2, 3, 4};
    ReportResults r = RunLoopbackReport(WaveDevices(TestEngine()), settings);
    // A run the machine's load spoiled says so; it is made once more.
    if (!r.ok && r.failure.contains(QLatin1String("run it again with less load"))) {
        std::cout << r.failure.toStdString() << " Running again.\n";
        r = RunLoopbackReport(WaveDevices(TestEngine()), settings);
    }
    ASSERT_TRUE(r.ok) << r.failure.toStdString();
    ASSERT_EQ(r.ChannelCount(), 4);
    EXPECT_TRUE(r.Healthy()) << r.verdictReasons.join('|').toStdString();
    EXPECT_TRUE(r.clockTied);
    // The monitor carries the sink's sound at once: the path's latency is nil.
    EXPECT_LE(std::abs(r.latencyMs), 2.0);
    EXPECT_LE(std::abs(r.driftPpm), 1.0);
    EXPECT_TRUE(r.bitExact.checked && r.bitExact.equal) << r.bitExact.text.toStdString();
    std::cout << "latency " << r.latencyFrames << " frames; " << r.bitExact.text.toStdString()
              << "\n";
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(r.ChannelName(i).toStdString());
        EXPECT_EQ(r.ChannelName(i), QStringLiteral("ch%1").arg(i + 1));
        EXPECT_NEAR(r.channel[i].levelDbfs, -1.0, 0.01);
        EXPECT_FALSE(r.channels.dead[i]);
        std::cout << r.ChannelName(i).toStdString() << ": level " << r.channel[i].levelDbfs
                  << " dBFS, THD+N " << r.channel[i].thdn.db << " dB\n";
        // Nothing leaks: every other channel is silent while one plays.
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 3; ++k) {
                const auto& cell = r.crosstalk.At(k, i, j);
                if (i == j) continue;
                ASSERT_TRUE(cell.has_value()) << i << "->" << j;
                std::cout << "  to ch" << j + 1 << " @" << CrosstalkFrequenciesHz[k] << ": "
                          << cell->db << " dB, bound " << static_cast<int>(cell->bound) << "\n";
                EXPECT_EQ(cell->bound, FigureBound::Silent) << i << "->" << j << " " << cell->db;
            }
    }
}

}  // namespace
