// Faults injected into a captured stream: their text (alone and inside the
// virtual path's text), and what the injector makes of a stream, frame by
// frame, for each kind.
#include "audio/virtual/injected_faults.h"
#include "audio/virtual/loopback_path_text.h"
#include "audio/virtual/virtual_loopback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tonalyx::audio;

namespace {

// Passes source frames 0, 1, 2, ... (value = index, in both channels) through
// `faults` at 1000 frames per second until `count` frames are captured.
std::vector<double> Captured(const FaultList& faults, int count, int channel = 0) {
    FaultInjector injector;
    injector.Reset(faults, 1000.0, 2, 1.0);
    std::vector<double> out;
    for (int source = 0; static_cast<int>(out.size()) < count; ++source) {
        const double frame[2] = {static_cast<double>(source), static_cast<double>(source)};
        injector.Pass(frame, [&](const double* f) { out.push_back(f[channel]); });
    }
    out.resize(count);
    return out;
}

FaultList One(FaultKind kind, double seconds, double size, uint32_t channels = ~0u) {
    FaultList list;
    list.Add({kind, seconds, size, channels});
    return list;
}

}  // namespace

TEST(InjectedFaults, TextOfThePathCarriesTheFaults) {
    LoopbackPath path;
    QString error;
    ASSERT_TRUE(ParseLoopbackPath(
        QStringLiteral("gain=-6,glitch=drop@12.5:1,gap@30:10,insert@41:3, click@55:-20,"
                       "level@70:-1.5,noise=-100"),
        &path, &error))
        << error.toStdString();
    EXPECT_NEAR(path.gain[0], 0.501187, 1e-6);
    EXPECT_GT(path.noiseRms, 0.0);
    ASSERT_EQ(path.faults.count, 5);
    const InjectedFault expected[] = {{FaultKind::Drop, 12.5, 1},
                                      {FaultKind::Gap, 30, 10},
                                      {FaultKind::Insert, 41, 3},
                                      {FaultKind::Click, 55, -20},
                                      {FaultKind::Level, 70, -1.5}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(path.faults.items[i].kind, expected[i].kind) << i;
        EXPECT_EQ(path.faults.items[i].seconds, expected[i].seconds) << i;
        EXPECT_EQ(path.faults.items[i].size, expected[i].size) << i;
    }
    EXPECT_EQ(FaultFrame(path.faults.items[0], 44100), 551250);
    EXPECT_EQ(InjectedFaultsText(path.faults).toStdString(),
              "drop@12.5:1,gap@30:10,insert@41:3,click@55:-20,level@70:-1.5");

    for (const char* bad : {"glitch=pop@1:1", "glitch=drop@1", "glitch=drop1:1", "glitch=drop@-1:1",
                            "glitch=drop@1:0", "glitch=drop@1:1.5", "glitch=gap@1:48001",
                            "glitch=click@1:3", "glitch=level@1:0", "glitch=drop@1:1,gap@x:2",
                            "drop@1:1", "glitch=drop@1:1,noise=-90,gap@2:1"}) {
        error.clear();
        EXPECT_FALSE(ParseLoopbackPath(QString::fromLatin1(bad), &path, &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
    QString many = QStringLiteral("glitch=click@0:-20");
    for (int i = 1; i <= MaxInjectedFaults; ++i) many += QStringLiteral(",click@%1:-20").arg(i);
    EXPECT_FALSE(ParseLoopbackPath(many, &path, &error));
    EXPECT_EQ(error.toStdString(), "at most 64 glitches can be injected");
}

// Frame by frame, at 1000 frames per second (a fault at 0.010 s lands on
// captured frame 10).
TEST(InjectedFaults, EachKindShapesTheCapturedStream) {
    // Drop 3: captured frame 10 is source frame 13.
    EXPECT_EQ(Captured(One(FaultKind::Drop, 0.010, 3), 14),
              (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 14, 15, 16}));
    // Insert 3: captured frames 10..12 repeat 7..9, then source frame 10.
    EXPECT_EQ(Captured(One(FaultKind::Insert, 0.010, 3), 15),
              (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 7, 8, 9, 10, 11}));
    // Gap 2: captured frames 10 and 11 are zero, on the channels it names.
    EXPECT_EQ(Captured(One(FaultKind::Gap, 0.010, 2, 2), 13, 1),
              (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 12}));
    EXPECT_EQ(Captured(One(FaultKind::Gap, 0.010, 2, 2), 13, 0)[10], 10.0);
    // Click of -20 dBFS at full scale 1.0: 0.1 added to frame 10 only.
    const auto click = Captured(One(FaultKind::Click, 0.010, -20), 12);
    EXPECT_DOUBLE_EQ(click[10], 10.1);
    EXPECT_EQ(click[9], 9.0);
    EXPECT_EQ(click[11], 11.0);
    // Level +6.0206 dB (twice) from frame 10 on.
    const auto level = Captured(One(FaultKind::Level, 0.010, 20 * std::log10(2.0)), 12);
    EXPECT_EQ(level[9], 9.0);
    EXPECT_NEAR(level[10], 20.0, 1e-9);
    EXPECT_NEAR(level[11], 22.0, 1e-9);
}

// Faults given out of order are applied in the order of their times; one
// starting inside another's dropped frames waits for them.
TEST(InjectedFaults, FaultsApplyInTheOrderOfTheirTimes) {
    FaultList faults;
    faults.Add({FaultKind::Insert, 0.008, 2});
    faults.Add({FaultKind::Drop, 0.003, 2});
    // Drop at 3: 0 1 2 5 6 7 8 9; insert at captured 8 repeats captured 6, 7.
    EXPECT_EQ(Captured(faults, 12), (std::vector<double>{0, 1, 2, 5, 6, 7, 8, 9, 8, 9, 10, 11}));
}
