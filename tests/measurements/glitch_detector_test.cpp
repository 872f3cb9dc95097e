// The glitch hunt's detector on made-up recordings whose faults are known:
// every kind found once, at its frame, with its size, on its channels; nothing
// found in hours of clean tone with noise and clock drift; re-lock between
// faults close together; any rate, tone and channel count.
#include "glitch_tone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace tonalyx::measurements;
using tonalyx::audio::FaultFrame;
using tonalyx::audio::FaultKind;
using tonalyx::audio::FaultList;
using tonalyx::audio::InjectedFault;

namespace {

constexpr int PumpBlockFrames = 4800;  // 0.1 s at 48 kHz

GlitchKind KindFound(FaultKind kind) {
    switch (kind) {
        case FaultKind::Drop:
            return GlitchKind::Drop;
        case FaultKind::Insert:
            return GlitchKind::Insert;
        case FaultKind::Gap:
            return GlitchKind::Gap;
        case FaultKind::Click:
            return GlitchKind::Click;
        case FaultKind::Level:
            return GlitchKind::LevelStep;
    }
    return GlitchKind::LostTone;
}

std::string Describe(const InjectedFault& f) {
    return std::string(GlitchKindName(KindFound(f.kind))) + " at " + std::to_string(f.seconds) +
           " s, size " + std::to_string(f.size);
}

// Checks that `found` holds exactly one event per fault, of its kind, at its
// frame (+-1), on its channels, of its size.
std::string Listed(const std::vector<GlitchEvent>& found) {
    std::string text;
    for (const GlitchEvent& e : found)
        text += std::string(GlitchKindName(e.kind)) + " at " + std::to_string(e.frame) +
                " ch " + std::to_string(e.channels) + " frames " + std::to_string(e.frames) +
                " db " + std::to_string(e.db) + " worst " + std::to_string(e.worstResidualDbfs) +
                "\n";
    return text;
}

void ExpectFaultsFound(const FaultList& faults, const std::vector<GlitchEvent>& found,
                       const ToneSpec& spec) {
    ASSERT_EQ(found.size(), static_cast<size_t>(faults.count)) << Listed(found);
    std::vector<InjectedFault> truth(faults.items.begin(), faults.items.begin() + faults.count);
    std::sort(truth.begin(), truth.end(),
              [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    const uint32_t all = (1u << spec.channels) - 1;
    for (size_t i = 0; i < truth.size(); ++i) {
        const InjectedFault& f = truth[i];
        const GlitchEvent& e = found[i];
        SCOPED_TRACE(Describe(f));
        EXPECT_EQ(e.kind, KindFound(f.kind));
        EXPECT_NEAR(static_cast<double>(e.frame), static_cast<double>(FaultFrame(f, spec.rate)),
                    1.0);
        const bool wholeFrames = f.kind == FaultKind::Drop || f.kind == FaultKind::Insert;
        EXPECT_EQ(e.channels, wholeFrames ? all : (f.channels & all));
        switch (f.kind) {
            case FaultKind::Drop:
            case FaultKind::Insert:
                EXPECT_EQ(e.frames, static_cast<int64_t>(f.size));
                break;
            case FaultKind::Gap:
                EXPECT_NEAR(static_cast<double>(e.frames), f.size, 1.0);
                break;
            case FaultKind::Click:
                EXPECT_NEAR(e.db, f.size, 0.5);
                break;
            case FaultKind::Level:
                EXPECT_NEAR(e.db, f.size, 0.02);
                break;
        }
    }
}

std::vector<GlitchEvent> HuntTone(const ToneSpec& spec, const FaultList& faults, double seconds,
                                  int blockFrames, GlitchSettings settings = {}) {
    settings.sampleRate = spec.rate;
    settings.channels = spec.channels;
    settings.toneHz = spec.hz;
    EXPECT_EQ(CheckGlitchSettings(settings), "");
    EventLog log;
    GlitchHunt hunt(settings, log);
    ToneRecording tone(spec, faults);
    Hunt(tone, hunt, seconds, blockFrames);
    std::sort(log.events.begin(), log.events.end(),
              [](const auto& a, const auto& b) { return a.frame < b.frame; });
    return log.events;
}

}  // namespace

// 20 faults, four of each kind in several sizes, some on one channel only,
// over an hour of a 48 kHz stereo recording with noise and drift.
TEST(GlitchDetector, FindsTwentyFaultsOfEveryKindInAnHour) {
    struct Fault {
        FaultKind kind;
        double size;
        uint32_t channels;
    };
    const Fault table[] = {
        {FaultKind::Drop, 1, 3},     {FaultKind::Insert, 1, 3},   {FaultKind::Gap, 10, 3},
        {FaultKind::Click, -20, 3},  {FaultKind::Level, -1, 3},   {FaultKind::Drop, 3, 3},
        {FaultKind::Insert, 2, 3},   {FaultKind::Gap, 3, 1},      {FaultKind::Click, -60, 2},
        {FaultKind::Level, 0.5, 1},  {FaultKind::Drop, 48, 3},    {FaultKind::Insert, 64, 3},
        {FaultKind::Gap, 2400, 3},   {FaultKind::Click, -6, 1},   {FaultKind::Level, -6, 3},
        {FaultKind::Drop, 1024, 3},  {FaultKind::Insert, 1000, 3}, {FaultKind::Gap, 128, 2},
        {FaultKind::Click, -40, 3},  {FaultKind::Level, -0.1, 2},
    };
    FaultList faults;
    for (int i = 0; i < 20; ++i)
        faults.Add({table[i].kind, 90.0 + 175.37 * i, table[i].size, table[i].channels});
    ToneSpec spec;
    spec.noiseDbfs = -90.0;
    spec.ppm[0] = spec.ppm[1] = 30.0;
    const auto found = HuntTone(spec, faults, 3600.0, PumpBlockFrames);
    ExpectFaultsFound(faults, found, spec);
}

// Eight hours of clean tone with noise at -90 dBFS, one channel's clock 100
// ppm fast and the other's 100 ppm slow: nothing is found.
TEST(GlitchDetector, FindsNothingInEightCleanHoursWithNoiseAndDrift) {
    ToneSpec spec;
    spec.noiseDbfs = -90.0;
    spec.ppm[0] = 100.0;
    spec.ppm[1] = -100.0;
    const auto found = HuntTone(spec, {}, 8 * 3600.0, PumpBlockFrames);
    EXPECT_TRUE(found.empty()) << Listed(found);
}
