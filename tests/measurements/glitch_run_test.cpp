// The glitch hunt on the virtual devices, their clock advanced by hand:
// faults put into the path are found at their frames and kept with their
// snippets; a stop keeps what was found; the snippet files stay within their
// cap; a recording device that vanishes is a "device lost" event and the run
// goes on once it is back; lost capture is matched to the audio system's
// count; the results files say all of it.
#include "audio/audio_backend.h"
#include "audio/virtual/loopback_path_text.h"
#include "audio/virtual/virtual_loopback.h"
#include "core/number_format.h"
#include "core/engine.h"
#include "measurements/glitch_results.h"
#include "measurements/glitch_run.h"
#include "support/test_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tonalyx::audio;
using namespace tonalyx::measurements;

namespace {

constexpr int Rate = 44100;
constexpr int AdvanceFrames = 2205;

class GlitchRun : public ::testing::Test {
  protected:
    void SetUp() override {
        UseVirtualAudio(TestEngine(), true, VirtualClock::Manual);
        VirtualLoopback().Restore();
        ASSERT_TRUE(folder_.isValid());
        settings_.snippetFolder = folder_.filePath(QStringLiteral("snippets"));
        hooks_.wait = [] { VirtualLoopback().Advance(AdvanceFrames); };
    }
    void TearDown() override {
        VirtualLoopback().Restore();
        UseVirtualAudio(TestEngine(), false);
        SetDecimalSeparator(TestEngine(), QLatin1Char('.'));
    }
    void SetPath(const char* text, int device = 0) {
        LoopbackPath path;
        QString error;
        ASSERT_TRUE(ParseLoopbackPath(QString::fromLatin1(text), &path, &error))
            << error.toStdString();
        VirtualLoopback().SetPath(device, path);
    }

    QTemporaryDir folder_;
    GlitchRunSettings settings_;
    GlitchRunHooks hooks_;
};

TEST_F(GlitchRun, EveryInjectedKindIsFoundPlacedAndKeptWithItsSnippet) {
    SetPath("noise=-100,glitch=drop@1.5:1,gap@2.5:10,insert@3.5:3,click@4.5:-20,level@5.5:-1");
    settings_.seconds = 7.0;
    std::vector<GlitchRecord> told;
    hooks_.event = [&](const GlitchRecord& r) { told.push_back(r); };
    const GlitchRunResults r = RunGlitchHunt(WaveDevices(TestEngine()), settings_, hooks_);
    ASSERT_TRUE(r.ok) << r.failure.toStdString();
    EXPECT_EQ(r.frames, 7 * Rate);
    EXPECT_FALSE(r.stopped);

    struct Expected {
        const char* kind;
        double seconds;
        double size;
        const char* unit;
    };
    const Expected expected[] = {{"drop", 1.5, 1, "frames"},
                                 {"gap", 2.5, 10, "frames"},
                                 {"insert", 3.5, 3, "frames"},
                                 {"click", 4.5, -20, "dBFS"},
                                 {"level step", 5.5, -1, "dB"}};
    ASSERT_EQ(r.events.size(), std::size(expected));
    ASSERT_EQ(told.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const GlitchRecord& e = r.events[i];
        SCOPED_TRACE(expected[i].kind);
        EXPECT_EQ(e.number, static_cast<int64_t>(i + 1));
        EXPECT_EQ(e.kind, QString::fromLatin1(expected[i].kind));
        EXPECT_NEAR(static_cast<double>(e.frame), expected[i].seconds * Rate, 1.0);
        EXPECT_NEAR(e.seconds, expected[i].seconds, 1.5 / Rate);
        EXPECT_EQ(e.channel, -1);  // both channels
        // A gap's edge may take in a frame of the tone near its zero crossing.
        EXPECT_NEAR(e.size, expected[i].size, e.unit == "frames" ? 1.0 : 0.05);
        EXPECT_EQ(e.unit, QString::fromLatin1(expected[i].unit));
        EXPECT_FALSE(e.audioSystemXrun);
        EXPECT_NEAR(r.started.msecsTo(e.wallClock), expected[i].seconds * 1000.0, 1.0);
        ASSERT_TRUE(QFileInfo::exists(e.snippet)) << e.snippet.toStdString();
        EXPECT_GT(QFileInfo(e.snippet).size(), 44);
        EXPECT_EQ(told[i].frame, e.frame);
    }
    EXPECT_EQ(r.counts.notes, 0);
    EXPECT_LT(r.worstCleanResidualDbfs, -80.0);
    EXPECT_GT(r.worstCleanResidualDbfs, -120.0);  // the path's noise was followed
}

TEST_F(GlitchRun, ACleanPathGivesNoEventAndTheFilesSaySo) {
    SetPath("noise=-100,drift=50");
    settings_.seconds = 5.0;
    const GlitchRunResults r = RunGlitchHunt(WaveDevices(TestEngine()), settings_, hooks_);
    ASSERT_TRUE(r.ok) << r.failure.toStdString();
    EXPECT_TRUE(r.events.empty());
    const QJsonObject json = GlitchJson(r);
    EXPECT_EQ(json["schema_version"].toInt(), 1);
    EXPECT_TRUE(json["events"].toArray().isEmpty());
    EXPECT_EQ(json["summary"].toObject()["events"].toInt(), 0);
    EXPECT_DOUBLE_EQ(json["summary"].toObject()["seconds"].toDouble(), 5.0);
    EXPECT_EQ(GlitchCsv(r).count(QStringLiteral("\r\n")), 1);  // the header alone
    EXPECT_TRUE(GlitchSummary(r).contains(QStringLiteral("no events")));
}

TEST_F(GlitchRun, AStopEndsTheRunKeepingWhatWasFound) {
    SetPath("glitch=click@1:-20,drop@9:1");
    std::atomic<bool> stop{false};
    hooks_.stop = &stop;
    hooks_.wait = [&] {
        VirtualLoopback().Advance(AdvanceFrames);
        if (VirtualLoopback().Now() >= 3 * Rate) stop.store(true);
    };
    const GlitchRunResults r =
        RunGlitchHunt(WaveDevices(TestEngine()), settings_, hooks_);  // no duration
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.stopped);
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0].kind, QStringLiteral("click"));
    EXPECT_NEAR(r.seconds, 3.0, 0.5);
    EXPECT_TRUE(GlitchJson(r)["summary"].toObject()["stopped"].toBool());
}

TEST_F(GlitchRun, SnippetFilesStayWithinTheCapTheOldestGoing) {
    SetPath("glitch=click@1:-20,click@2:-20,click@3:-20,click@4:-20");
    settings_.seconds = 5.0;
    settings_.snippetKeep = 2;
    const GlitchRunResults r = RunGlitchHunt(WaveDevices(TestEngine()), settings_, hooks_);
    ASSERT_EQ(r.events.size(), 4u);
    EXPECT_EQ(r.snippetsDropped, 2);
    const QStringList files =
        QDir(settings_.snippetFolder).entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name);
    EXPECT_EQ(files, (QStringList{"glitch-0003-click.wav", "glitch-0004-click.wav"}));
    // The events whose files were deleted name none, the others theirs.
    EXPECT_TRUE(r.events[0].snippet.isEmpty());
    EXPECT_TRUE(r.events[1].snippet.isEmpty());
    EXPECT_EQ(QFileInfo(r.events[3].snippet).fileName(), QStringLiteral("glitch-0004-click.wav"));
    const QJsonArray events = GlitchJson(r)["events"].toArray();
    EXPECT_TRUE(events[0]["snippet"].isNull());
    EXPECT_EQ(events[2]["snippet"].toString(), QStringLiteral("glitch-0003-click.wav"));
    EXPECT_TRUE(GlitchSummary(r).contains(QStringLiteral("2 older snippet file(s) deleted")));
}

TEST_F(GlitchRun, AVanishedDeviceIsAnEventAndTheRunGoesOnWhenItIsBack) {
    // The second recording device vanishes at 2 s of sound and comes back
    // once the run has told of the loss; the hunt then goes on to its end.
    settings_.inputDevice = 1;
    settings_.seconds = 12.0;
    bool lost = false;
    hooks_.event = [&](const GlitchRecord& r) { lost = lost || r.kind == "device lost"; };
    hooks_.wait = [&] {
        VirtualLoopback().Advance(AdvanceFrames);
        if (lost)
            VirtualLoopback().SetDevicesPresent(2, true);
        else if (VirtualLoopback().Now() >= 2 * Rate)
            VirtualLoopback().SetDevicesPresent(1, true);
    };
    const GlitchRunResults r = RunGlitchHunt(WaveDevices(TestEngine()), settings_, hooks_);
    ASSERT_TRUE(r.ok) << r.failure.toStdString();
    ASSERT_EQ(r.events.size(), 1u);
    const GlitchRecord& e = r.events[0];
    EXPECT_EQ(e.kind, QStringLiteral("device lost"));
    EXPECT_NEAR(e.seconds, 2.0, 0.2);
    EXPECT_GT(e.size, 0.5);  // seconds until it was back
    EXPECT_EQ(e.unit, QStringLiteral("s"));
    EXPECT_EQ(r.deviceLosses, 1);
    EXPECT_FALSE(r.stopped);
    EXPECT_GT(r.frames, 2 * Rate + Rate);  // recorded again after the return
    const QJsonObject json = GlitchJson(r);
    const QJsonObject event = json["events"].toArray()[0].toObject();
    EXPECT_EQ(event["channel"].toString(), QStringLiteral("both"));
    EXPECT_TRUE(event["worst_residual_dbfs"].isNull());
    EXPECT_TRUE(event["snippet"].isNull());
    EXPECT_EQ(json["summary"].toObject()["device_losses"].toInt(), 1);
}

TEST_F(GlitchRun, CaptureLostByTheDeviceIsCountedAndToldToTheDetector) {
    // The hunt is held up for 4 s: the buffers and the 3 s backlog fill and
    // the rest is lost, as a recording held up too long loses it. (The
    // virtual playback runs dry meanwhile, after its 0.4 s of buffers, and
    // counts no underrun: the silence is a gap the audio system did not
    // count.)
    settings_.seconds = 10.0;
    bool held = false;
    hooks_.wait = [&] {
        if (!held && VirtualLoopback().Now() >= 2 * Rate) {
            held = true;
            VirtualLoopback().Advance(4 * Rate);
        }
        VirtualLoopback().Advance(AdvanceFrames);
    };
    const GlitchRunResults r = RunGlitchHunt(WaveDevices(TestEngine()), settings_, hooks_);
    ASSERT_TRUE(r.ok) << r.failure.toStdString();
    EXPECT_GT(r.counts.recordingLostFrames, 0u);
    EXPECT_GE(r.counts.notes, 1);
    ASSERT_FALSE(r.events.empty());
    EXPECT_NEAR(r.events[0].seconds, 2.4, 0.1);  // the played buffers ran out
    EXPECT_EQ(GlitchJson(r)["audio_system"].toObject()["recording_lost_frames"].toDouble(),
              static_cast<double>(r.counts.recordingLostFrames));
}

TEST_F(GlitchRun, TheTableFollowsTheLocaleAndTheJsonKeepsAPoint) {
    SetPath("glitch=click@1:-20.5");
    settings_.seconds = 2.0;
    SetDecimalSeparator(TestEngine(), QLatin1Char(','));
    settings_.numbers = NumberFormatOf(TestEngine());
    const GlitchRunResults r = RunGlitchHunt(WaveDevices(TestEngine()), settings_, hooks_);
    ASSERT_EQ(r.events.size(), 1u);
    const QStringList lines = GlitchCsv(r).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("number;kind;seconds;wall_clock;frame;channel;size;unit;"
                                       "worst_residual_dbfs;audio_system_xrun;snippet"));
    const QStringList fields = lines[1].split(QLatin1Char(';'));
    ASSERT_EQ(fields.size(), 11);
    EXPECT_EQ(fields[1], QStringLiteral("click"));
    EXPECT_EQ(fields[2], QStringLiteral("1,000000"));
    EXPECT_EQ(fields[4], QStringLiteral("44100"));
    EXPECT_EQ(fields[6], QStringLiteral("-20,50"));
    EXPECT_EQ(fields[10], QStringLiteral("glitch-0001-click.wav"));
    const QByteArray json = QJsonDocument(GlitchJson(r)).toJson();
    EXPECT_TRUE(json.contains("\"size\": -20.5")) << json.constData();

    QString error;
    const QString out = folder_.filePath(QStringLiteral("out"));
    ASSERT_TRUE(WriteGlitchFolder(out, r, &error)) << error.toStdString();
    QFile csv(QDir(out).filePath(QStringLiteral("glitch.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(csv.readAll()), GlitchCsv(r));
}

TEST_F(GlitchRun, SettingsThatCannotBeHuntedWithAreRefusedBeforeAnythingPlays) {
    struct Case {
        double hz, level;
        int output, input;
    } const cases[] = {
        {997, 1.0, 0, 0}, {997, -80, 0, 0}, {30000, -6, 0, 0}, {997, -6, 5, 0}, {997, -6, 0, 7}};
    for (const Case& c : cases) {
        GlitchRunSettings s;
        s.toneHz = c.hz;
        s.levelDbfs = c.level;
        s.outputDevice = c.output;
        s.inputDevice = c.input;
        const GlitchRunResults r = RunGlitchHunt(WaveDevices(TestEngine()), s, hooks_);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.failure.isEmpty());
        EXPECT_EQ(VirtualLoopback().Now(), 0);  // nothing ran
    }
    VirtualLoopback().FailNextOpen(WaveErrorBusy);
    const GlitchRunResults busy = RunGlitchHunt(WaveDevices(TestEngine()), settings_, hooks_);
    EXPECT_FALSE(busy.ok);
    EXPECT_TRUE(busy.failure.contains(QStringLiteral("could not be opened")))
        << busy.failure.toStdString();
}

}  // namespace
