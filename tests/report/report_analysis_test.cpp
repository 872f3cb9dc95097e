// The analysis against analytic truth on double-precision synthetic paths: its
// own residual, the figures of known paths, and each health flag raised
// exactly when its fault is in the path.
#include "report/report_analysis.h"
#include "report/test_sequence.h"
#include "synthetic_path.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

double Db(double ratio) {
    return 20.0 * std::log10(ratio);
}

const SequenceLayout& Layout() {
    static const SequenceLayout layout = MakeSequenceLayout({});
    return layout;
}

ReportResults Analyse(const SyntheticPath& path) {
    return AnalyseRecording(Layout(), RenderThroughPath(Layout(), path), SampleFormat::F32);
}

}  // namespace

TEST(ReportSequence, FitsInThirtySecondsWithMarkersAroundEverySegment) {
    for (int rate : {44100, 48000, 96000}) {
        const SequenceLayout layout = MakeSequenceLayout({rate, -1.0});
        EXPECT_LE(layout.frames, 30LL * rate);
        ASSERT_EQ(layout.markerStarts.size(), layout.segments.size() + 1);
        for (size_t k = 0; k < layout.segments.size(); ++k) {
            const SequenceSegment& s = layout.segments[k];
            EXPECT_GE(s.start, layout.markerStarts[k] + layout.markerFrames);
            EXPECT_LE(s.windowStart + s.windowFrames, s.start + s.frames);
            EXPECT_LE(s.start + s.frames, layout.markerStarts[k + 1]);
        }
        EXPECT_EQ(layout.multitoneHz.front(), 20.0);
        EXPECT_EQ(layout.multitoneHz.back(), 20000.0);
    }
    // Its peak is the set level (the multitone's is scaled to it).
    const StereoSignal s = RenderSequence(Layout());
    double peak = 0.0;
    for (double v : s.left) peak = std::max(peak, std::abs(v));
    EXPECT_NEAR(Db(peak), -1.0, 0.01);
}

// The analysis's own floor: an ideal path reads every figure at least 40 dB
// below the smallest value the report states for it.
TEST(ReportAnalysis, ResidualOnAnIdealPathIsFortyDbBelowEveryFigure) {
    const ReportResults r = Analyse({});
    ASSERT_TRUE(r.ok) << r.failure.toStdString();
    EXPECT_EQ(r.latencyFrames, 300);
    EXPECT_NEAR(r.driftPpm, 0.0, 0.01);
    EXPECT_TRUE(r.Healthy());
    for (const ChannelFigures& f : r.channel) {
        EXPECT_NEAR(f.levelDbfs, -1.0, 1e-4);
        for (const auto& h : f.harmonicDb) EXPECT_LT(h.value_or(-400), -170.0);
        EXPECT_LT(f.thdDb, -170.0);
        EXPECT_LT(f.thdnDb, -170.0);
        EXPECT_LT(f.noiseDbfs, -200.0);
        EXPECT_GT(f.dynamicRangeDb, 200.0);
        EXPECT_LT(f.smpteDb, -170.0);
        EXPECT_LT(f.ccifDb, -170.0);
        for (double x : f.crosstalkDb) EXPECT_LT(x, -150.0);
        EXPECT_LT(std::max(-f.responseMinDb, f.responseMaxDb), 1e-4);
        EXPECT_FALSE(f.lowCornerHz.has_value());
        EXPECT_FALSE(f.highCornerHz.has_value());
    }
}

struct PathCase {
    const char* name;
    SyntheticPath path;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportKnownPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ReportKnownPath, EveryFigureMatchesItsAnalyticValue) {
    const SyntheticPath& p = GetParam().path;
    const ReportResults r = Analyse(p);
    ASSERT_TRUE(r.ok) << r.failure.toStdString();
    EXPECT_EQ(r.latencyFrames, p.delay);
    EXPECT_NEAR(r.driftPpm, p.driftPpm, 1.0);
    EXPECT_TRUE(r.Healthy()) << r.dropout.text.toStdString() << r.resampling.text.toStdString();

    const double a2 = PolynomialA2(p.h2Db), a3 = PolynomialA3(p.h3Db);
    const double g = std::pow(10.0, p.gainDb / 20.0);
    const double level = std::pow(10.0, Layout().settings.levelDbfs / 20.0);
    auto lines = PolynomialLines(level, ReportToneHz, 0.0, 1.0, a2, a3);
    auto line = [&lines](double hz) { return lines[std::llround(hz)]; };
    const double fundamental = line(ReportToneHz);
    const double lp = p.lowpassHz > 0 ? LowpassMagnitude(ReportToneHz, p.lowpassHz, 44100) : 1.0;
    double harmonics = 0.0;
    for (const ChannelFigures& f : r.channel) {
        EXPECT_NEAR(f.levelDbfs, Db(g * fundamental * lp), 0.01);
        for (int h = 2; h <= 3; ++h) {
            const double hlp =
                p.lowpassHz > 0 ? LowpassMagnitude(h * ReportToneHz, p.lowpassHz, 44100) / lp : 1.0;
            const double truth = line(h * ReportToneHz) * hlp / fundamental;
            if (p.h2Db > -300 || p.h3Db > -300) {
                if (Db(truth) > -135) {
                    EXPECT_NEAR(*f.harmonicDb[h - 2], Db(truth), 0.2) << h;
                }
                harmonics += truth * truth / 2;  // both channels
            }
        }
        if (p.noiseDbfs > -300) {
            // White noise: the share of the band, unweighted and A-weighted.
            const double nyquist = 22050.0;
            double aShare = 0.0;
            for (double hz = 20.0; hz <= 20000.0; hz += 0.5) aShare += ReferenceAWeight(hz) * 0.5;
            EXPECT_NEAR(f.noiseDbfs, p.noiseDbfs + 10 * std::log10(19980.0 / nyquist), 0.2);
            EXPECT_NEAR(f.noiseADbfs, p.noiseDbfs + 10 * std::log10(aShare / nyquist), 0.2);
            EXPECT_NEAR(f.dynamicRangeDb, -(p.noiseDbfs + 10 * std::log10(aShare / nyquist)), 0.2);
        }
        if (p.crosstalkDb > -300) {
            for (double x : f.crosstalkDb) EXPECT_NEAR(x, p.crosstalkDb, 0.3);
        }
        if (p.lowpassHz > 0) {
            const double ref = LowpassMagnitude(1000.0, p.lowpassHz, 44100);
            for (const CurvePoint& point : f.response) {
                EXPECT_NEAR(point.db, Db(LowpassMagnitude(point.hz, p.lowpassHz, 44100) / ref),
                            0.02)
                    << point.hz;
            }
            ASSERT_TRUE(f.highCornerHz.has_value());
            // The -3 dB point of the response relative to 1 kHz.
            EXPECT_NEAR(*f.highCornerHz, p.lowpassHz * 0.99, p.lowpassHz * 0.03);
        }
        if (p.h2Db > -300 && p.lowpassHz == 0 && p.noiseDbfs < -300) {
            // IMD of the two-tone segments through the same polynomial.
            auto smpte = PolynomialLines(0.8 * level, SmpteLowHz, 0.2 * level, SmpteHighHz, a2, a3);
            double sidebands = 0.0;
            for (int k = 1; k <= 3; ++k)
                sidebands += std::pow(smpte[7000 + 60 * k], 2) + std::pow(smpte[7000 - 60 * k], 2);
            EXPECT_NEAR(f.smpteDb, 10 * std::log10(sidebands / std::pow(smpte[7000], 2)), 0.2);
            auto ccif = PolynomialLines(0.5 * level, CcifLowHz, 0.5 * level, CcifHighHz, a2, a3);
            const double products =
                std::pow(ccif[1000], 2) + std::pow(ccif[18000], 2) + std::pow(ccif[21000], 2);
            const double pair = std::pow(ccif[19000], 2) + std::pow(ccif[20000], 2);
            EXPECT_NEAR(f.ccifDb, 10 * std::log10(products / pair), 0.2);
        }
    }
    if (harmonics > 0) {
        EXPECT_NEAR(r.channel[0].thdDb, 10 * std::log10(harmonics), 0.2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ReportKnownPath,
    ::testing::Values(PathCase{"h2_h3", {.gainDb = -6, .h2Db = -80, .h3Db = -90}},
                      PathCase{"h2_floor", {.delay = 1234, .h2Db = -130}},
                      PathCase{"h3_floor", {.h3Db = -130}}, PathCase{"noise", {.noiseDbfs = -100}},
                      PathCase{"crosstalk_floor", {.crosstalkDb = -110}},
                      PathCase{"crosstalk", {.delay = 0, .crosstalkDb = -70}},
                      PathCase{"lowpass", {.lowpassHz = 15000}},
                      PathCase{"drift_fast", {.delay = 4410, .driftPpm = 50}},
                      PathCase{"drift_slow", {.driftPpm = -120}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FaultCase {
    const char* name;
    SyntheticPath path;
    bool clipping, dropout, resampling;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportHealth : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ReportHealth, EachFlagIsRaisedExactlyWhenItsFaultIsInThePath) {
    const FaultCase& c = GetParam();
    const ReportResults r = Analyse(c.path);
    ASSERT_TRUE(r.ok) << r.failure.toStdString();
    EXPECT_EQ(r.clipping.raised, c.clipping) << r.clipping.text.toStdString();
    EXPECT_EQ(r.dropout.raised, c.dropout) << r.dropout.text.toStdString();
    EXPECT_EQ(r.resampling.raised, c.resampling) << r.resampling.text.toStdString();
    for (const HealthFlag* flag : {&r.clipping, &r.dropout, &r.resampling})
        EXPECT_EQ(flag->raised, !flag->text.isEmpty());
}

// A block lost in the middle of the multitone, after the first markers.
const long long MidSequence = 300 + Layout().segments[3].windowStart + 1000;

INSTANTIATE_TEST_SUITE_P(
    Faults, ReportHealth,
    ::testing::Values(
        FaultCase{"clean_at_full_gain", {.gainDb = 0.9, .clip = true}, false, false, false},
        FaultCase{"clipping", {.gainDb = 3, .clip = true}, true, false, false},
        FaultCase{"dropped_block", {.dropAt = MidSequence}, false, true, false},
        FaultCase{"drift_is_no_conversion", {.driftPpm = 300}, false, false, false},
        FaultCase{"converted_48000_to_44100", {.timeScale = 44100.0 / 48000.0}, false, false, true},
        FaultCase{
            "converted_44100_to_48000", {.timeScale = 48000.0 / 44100.0}, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });
