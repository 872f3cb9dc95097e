// The commands on the real PulseAudio loop (scripts/audio-loop): the device
// list names the loop's devices, and a sweep from "loop" into "mic1" reads
// full scale at every point.
#include "cli_run.h"
#include "files/wave_reader.h"
#include "support/pulse_loop.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

using namespace tonalyx::files;

namespace {

// The longest run of frames that are zero in every channel of a WAVE file.
int64_t LongestZeroRun(const QString& path) {
    WaveFileReader reader;
    QString error;
    if (!reader.Open(path, &error)) return -1;
    const int channels = reader.Info().channels;
    std::vector<std::vector<float>> samples(static_cast<size_t>(channels),
                                            std::vector<float>(65536));
    std::vector<float*> into;
    for (auto& c : samples) into.push_back(c.data());
    const int64_t frames = reader.Read(65536, into.data(), &error);
    int64_t longest = 0, run = 0;
    for (int64_t n = 0; n < frames; ++n) {
        bool zero = true;
        for (int c = 0; c < channels; ++c) zero = zero && samples[c][n] == 0.0f;
        run = zero ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

QProcessEnvironment LoopEnvironment() {
    EnsurePulseLoop();
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    return environment;
}

TEST(CliRealAudio, DevicesNameTheLoopAndItsTwoMicrophones) {
    const CliRun run = RunTonalyx({"devices", "--json"}, 30000, LoopEnvironment());
    ASSERT_EQ(run.status, 0) << run.err.constData();
    QStringList playback, recording;
    for (const QJsonValue& device : QJsonDocument::fromJson(run.out).array()) {
        const QJsonObject object = device.toObject();
        (object["kind"].toString() == "playback" ? playback : recording)
            << object["name"].toString();
        EXPECT_TRUE(object["stereo_16bit_44100"].toBool())
            << object["name"].toString().toStdString();
    }
    EXPECT_TRUE(playback.contains("loop"));
    EXPECT_TRUE(recording.contains("mic1"));
    EXPECT_TRUE(recording.contains("mic2"));
}

TEST(CliRealAudio, SweepThroughTheLoopReadsFullScaleAtEveryPoint) {
    // The command's own timers on a real server, at both ends of the band in
    // the default steps (10 Hz and 200 Hz): about 15 s. (The window's sweep
    // test runs every point of the whole band, under load.) A point's level
    // comes from a block played wholly at its frequency; one that straddled
    // a change would read low. The first point is not listed.
    const struct {
        const char *start, *stop;
        int points;
        double firstHz;
    } ranges[] = {{"10", "200", 19, 20.0}, {"19000", "20000", 5, 19200.0}};
    for (const auto& range : ranges) {
        SCOPED_TRACE(std::string(range.start) + " to " + range.stop + " Hz");
        const CliRun run = RunTonalyx({"sweep", "--output", "loop", "--input", "MIC1", "--start",
                                       range.start, "--stop", range.stop, "--json"},
                                      120000, LoopEnvironment());
        ASSERT_EQ(run.status, 0) << run.err.constData();
        const QJsonArray points = QJsonDocument::fromJson(run.out).object()["points"].toArray();
        ASSERT_EQ(points.size(), range.points);
        EXPECT_EQ(points.first()["frequency_hz"].toDouble(), range.firstHz);
        EXPECT_EQ(points.last()["frequency_hz"].toDouble(), QByteArray(range.stop).toDouble());
        for (const QJsonValue& point : points) {
            const QJsonObject object = point.toObject();
            EXPECT_NEAR(object["level_left_db"].toDouble(), 0.0, 0.05)
                << object["frequency_hz"].toDouble() << " Hz";
            EXPECT_NEAR(object["level_right_db"].toDouble(), 0.0, 0.05)
                << object["frequency_hz"].toDouble() << " Hz";
        }
    }
}

TEST(CliRealAudio, AverageAndLocalizationStepOnRealTimeBeats) {
    // The measurement driver's beats from the command's own timers on a real
    // server. The averaging ends at the refresh beat where its second is up,
    // with about ten blocks a second from each source (the generator, and
    // mic1, which the loop's silent input keeps delivering); the localization
    // measures at each of the ten refresh beats of its second, the pulses
    // coming back through the bit-exact loop 20 ms apart.
    QElapsedTimer elapsed;
    elapsed.start();
    const CliRun average = RunTonalyx({"average", "--input", "mic1", "--seconds", "1", "--json"},
                                      30000, LoopEnvironment());
    ASSERT_EQ(average.status, 0) << average.err.constData();
    EXPECT_GE(elapsed.elapsed(), 1000);
    EXPECT_NEAR(QJsonDocument::fromJson(average.out).object()["blocks"].toInt(), 20, 5);

    const CliRun localize =
        RunTonalyx({"localize", "--output", "loop", "--input", "mic1", "--seconds", "1", "--json"},
                   30000, LoopEnvironment());
    ASSERT_EQ(localize.status, 0) << localize.err.constData();
    const QJsonObject result = QJsonDocument::fromJson(localize.out).object();
    EXPECT_EQ(result["measurements"].toInt(), 10);
    EXPECT_NEAR(result["pulse_spacing_ms"].toDouble(), 19.99997, 1e-5);
    EXPECT_EQ(result["x_cm"].toDouble(-1), 0.0);
}

TEST(CliRealAudio, GlitchHuntOnTheLoopMakesUpNoEvent) {
    // 24 s of the tone through the bit-exact loop: no event, unless the
    // audio system counted an xrun or lost capture at it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const CliRun run = RunTonalyx({"glitch", "--output", "loop", "--input", "mic1", "--minutes",
                                   "0.4", "--out", dir.path(), "--json"},
                                  90000, LoopEnvironment());
    ASSERT_TRUE(run.status == 0 || run.status == 3) << run.err.constData();
    const QJsonObject json = QJsonDocument::fromJson(run.out).object();
    EXPECT_TRUE(json["ok"].toBool());
    EXPECT_NEAR(json["summary"].toObject()["seconds"].toDouble(), 24.0, 0.01);
    for (const QJsonValue& e : json["events"].toArray()) {
        if (e["audio_system_xrun"].toBool()) continue;
        // PipeWire's graph, held up on the loaded machine, puts whole cycles
        // of digital silence into the loop and counts nothing a Pulse client
        // can see. Such a gap holds exactly its frames of zeros: a dropout of
        // the loop, not an event the hunt made up.
        const std::string what =
            e["kind"].toString().toStdString() + " at " + std::to_string(e["seconds"].toDouble());
        ASSERT_EQ(e["kind"].toString(), "gap") << what;
        const int64_t zeros = LongestZeroRun(dir.filePath(e["snippet"].toString()));
        EXPECT_EQ(zeros, e["size"].toInt()) << what;
        std::cout << "uncounted " << what << " s: " << zeros << " frames of digital silence\n";
    }
    // The tone was followed: the residual between events stands far below it.
    EXPECT_LT(json["summary"].toObject()["worst_clean_residual_dbfs"].toDouble(), -80.0);
}

}  // namespace
