// The device list and the short measurements through the program on the
// virtual loopback, with no display: devices, average and localize.
#include "cli_run.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(CliDevices, VirtualDevicesAsTableAndJson) {
    const CliRun table = RunTonalyx({"devices", "--virtual-audio"});
    ASSERT_EQ(table.status, 0) << table.err.constData();
    EXPECT_EQ(table.out,
              "kind       number  16-bit stereo, kHz  default  name\n"
              "playback        0  44.1                yes      Virtual Loopback Playback\n"
              "recording       0  44.1                yes      Virtual Loopback Recording 1\n"
              "recording       1  44.1                no       Virtual Loopback Recording 2\n");

    const CliRun json = RunTonalyx({"devices", "--virtual-audio", "--json"});
    ASSERT_EQ(json.status, 0);
    const QJsonArray devices = QJsonDocument::fromJson(json.out).array();
    ASSERT_EQ(devices.size(), 3);
    EXPECT_EQ(devices[2].toObject()["kind"].toString(), "recording");
    EXPECT_EQ(devices[2].toObject()["number"].toInt(), 1);
    EXPECT_EQ(devices[2].toObject()["name"].toString(), "Virtual Loopback Recording 2");
    EXPECT_TRUE(devices[2].toObject()["stereo_16bit_44100"].toBool());
    EXPECT_FALSE(devices[2].toObject()["default"].toBool());
}

TEST(CliAverage, TableAsTheWindowSavesItAndTheSameMeansAsJson) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString table = dir.filePath("average.csv");
    const CliRun run =
        RunTonalyx({"average", "--virtual-audio", "--input", "virtual loopback recording 2",
                    "--seconds", "1", "--out", table});
    ASSERT_EQ(run.status, 0) << run.err.constData();
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.startsWith("average: ")) << run.err.constData();
    QFile file(table);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 1861);
    EXPECT_EQ(lines[0],
              "Frequency,Generator-Left,Generator-Right,Virtual Loopback Recording 2-Left,"
              "Virtual Loopback Recording 2-Right\r");
    EXPECT_TRUE(lines[2].startsWith("0.0,"));
    EXPECT_TRUE(lines[1859].startsWith("19993.6,"));
    // Nothing plays into the loop, so the recording device's means are at
    // the floor; the generator (10 Hz left, 20 Hz right) is averaged.
    EXPECT_TRUE(lines[2].endsWith(",-120.00,-120.00\r")) << lines[2].constData();
    EXPECT_GT(lines[3].split(',')[1].toDouble(), -60.0);

    const CliRun json = RunTonalyx(
        {"average", "--virtual-audio", "--input", "1", "--seconds", "1", "--json", "--quiet"});
    ASSERT_EQ(json.status, 0) << json.err.constData();
    EXPECT_TRUE(json.err.isEmpty());
    const QJsonObject result = QJsonDocument::fromJson(json.out).object();
    // About ten blocks a second from each of the two sources.
    EXPECT_NEAR(result["blocks"].toInt(), 20, 4);
    const QJsonArray bins = result["bins"].toArray();
    ASSERT_EQ(bins.size(), 1858);
    EXPECT_DOUBLE_EQ(bins[1857].toObject()["frequency_hz"].toDouble(), 19993.5762);
    EXPECT_DOUBLE_EQ(bins[0].toObject()["device_left_db"].toDouble(), -120.0);
}

TEST(CliLocalize, MicrophoneInTheMiddleOfAStraightLoop) {
    // The virtual loop hands each played channel straight back: the pulses
    // arrive 20 ms apart, as sent, so the microphone is in the middle.
    const CliRun text = RunTonalyx(
        {"localize", "--virtual-audio", "--output", "0", "--input", "0", "--seconds", "1"});
    ASSERT_EQ(text.status, 0) << text.err.constData();
    EXPECT_EQ(text.out, "Pulse delay: 0.00 ms\nX: 0 cm\n");

    const CliRun json = RunTonalyx({"localize", "--virtual-audio", "--output", "Virtual", "--input",
                                    "0", "--seconds", "1", "--speed", "343.5", "--json"});
    ASSERT_EQ(json.status, 0) << json.err.constData();
    const QJsonObject result = QJsonDocument::fromJson(json.out).object();
    EXPECT_NEAR(result["pulse_spacing_ms"].toDouble(), 19.99997, 1e-5);
    EXPECT_DOUBLE_EQ(result["speed_of_sound_m_s"].toDouble(), 343.5);
    EXPECT_EQ(result["measurements"].toInt(), 10);
    EXPECT_EQ(result["playback_device"].toString(), "Virtual Loopback Playback");
}

}  // namespace
