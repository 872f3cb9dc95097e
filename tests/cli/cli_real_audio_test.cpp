// The commands on the real PulseAudio loop (scripts/audio-loop): the device
// list names the loop's devices, and a sweep from "loop" into "mic1" reads
// full scale at every point.
#include "cli_run.h"
#include "support/pulse_loop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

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
    // 140 s where each point's tone is back within one status tick; the test
    // loop hands its sound on in pieces of about 60 ms (its 200 ms loopback),
    // which makes many points wait a tick more.
    const CliRun run = RunTonalyx({"sweep", "--output", "loop", "--input", "MIC1", "--json"},
                                  400000, LoopEnvironment());
    ASSERT_EQ(run.status, 0) << run.err.constData();
    const QJsonArray points = QJsonDocument::fromJson(run.out).object()["points"].toArray();
    ASSERT_EQ(points.size(), 279);
    for (const QJsonValue& point : points) {
        const QJsonObject object = point.toObject();
        EXPECT_NEAR(object["level_left_db"].toDouble(), 0.0, 0.05)
            << object["frequency_hz"].toDouble() << " Hz";
        EXPECT_NEAR(object["level_right_db"].toDouble(), 0.0, 0.05)
            << object["frequency_hz"].toDouble() << " Hz";
    }
}

}  // namespace
