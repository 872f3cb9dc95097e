// The analysis against analytic truth on double-precision synthetic paths:
// the sequence and its dither, the analysis's own residual, the figures of
// known paths (levels, harmonics, noise, crosstalk, response, the IMD figures
// of SMPTE RP120 / DIN 45403 and IEC 60268-3 against a known polynomial), a
// latency between frames, and fifty clean noisy drifting runs that must show
// no event and no rate conversion.
#include "report/report_analysis.h"
#include "report/test_sequence.h"
#include "synthetic_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace tonalyx::report;

namespace {

// Amplitude ratio to decibels: half the amplitude gives -6.02 dB. Powers take 10 * log10 instead,
// as the noise shares and the SMPTE total below do.
double Db(double ratio) { return 20.0 * std::log10(ratio); }

// Built on first use and then shared, so the sequence rendered and the one analysed have the same
// positions. The 44100 and 22050 written out in the expected figures rely on these default
// settings.
const SequenceLayout& Layout() {
    static const SequenceLayout layout = MakeSequenceLayout({});
    return layout;
}

constexpr AnalysisSettings FloatPath{SampleFormat::F32, SampleFormat::F32, false, Weighting::A};

ReportResults Analyse(const SyntheticPath& path, const AnalysisSettings& settings = FloatPath) {
    return AnalyseRecording(Layout(), RenderThroughPath(Layout(), path), settings);
}

// Unwraps a figure that must be a real value and not a bound or silence. Both checks are non-fatal
// and value_or stands in for a missing figure, so a test goes on to its other figures instead of
// dereferencing an empty optional.
double Value(const std::optional<Measured>& m) {
    EXPECT_TRUE(m.has_value());
    EXPECT_EQ(m.value_or(Measured{}).bound, FigureBound::None);
    return m.value_or(Measured{}).db;
}

}  // namespace

TEST(ReportSequence, FitsInThirtySecondsWithMarkersAroundEverySegment) {
    for (int rate : {44100, 48000, 96000}) {
        const SequenceLayout layout = MakeSequenceLayout({rate, -1.0});
        EXPECT_LE(layout.frames, 30LL * rate);
        // Segment k lies between markers k and k + 1, so there is one marker more than segments.
        // This check is fatal because the loop reads markerStarts[k + 1].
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

// The played sequence: on the format's steps, silence left as digital
// silence, TPDF dither of at most one step each way (its error is spread,
// with the 1/4 LSB^2 of dither plus rounding), and the same every time.
TEST(ReportSequence, PlayedSequenceIsDitheredOnTheFormatStepsAndRepeatable) {
    const StereoSignal ideal = RenderSequence(Layout());
    for (SampleFormat format : {SampleFormat::S16, SampleFormat::S24}) {
        const double step = FormatStep(format);
        const StereoSignal played = PlayedSequence(Layout(), format, true);
        const StereoSignal plain = PlayedSequence(Layout(), format, false);
        EXPECT_EQ(played.left, PlayedSequence(Layout(), format, true).left);
        double sum = 0.0, plainSum = 0.0;
        long long count = 0, outside = 0;
        for (size_t n = 0; n < ideal.left.size(); ++n) {
            const double v = played.left[n];
            EXPECT_EQ(v / step, std::nearbyint(v / step)) << n;
            // Exact zeros get no dither, so they must stay zero. They are kept out of the sums,
            // where their zero error would pull the mean square below 1/4.
            if (ideal.left[n] == 0.0) {
                EXPECT_EQ(v, 0.0) << n;
                continue;
            }
            const double error = (v - ideal.left[n]) / step;
            // Dither moves a sample by at most one step and rounding by at most half a step more,
            // hence 1.5.
            if (std::abs(error) > 1.5) ++outside;
            sum += error * error;
            plainSum += std::pow((plain.left[n] - ideal.left[n]) / step, 2);
            ++count;
        }
        EXPECT_EQ(outside, 0);
        // TPDF of one step peak: 1/6 LSB^2, plus 1/12 for the rounding.
        EXPECT_NEAR(sum / count, 0.25, 0.01);
        // Without dither only rounding is left: an error spread evenly over one step has a
        // variance of 1/12 = 0.083 LSB^2.
        EXPECT_NEAR(plainSum / count, 1.0 / 12.0, 0.005);
    }
    // Float takes no dither.
    EXPECT_EQ(PlayedSequence(Layout(), SampleFormat::F32, true).left,
              PlayedSequence(Layout(), SampleFormat::F32, false).left);
}

// The analysis's own floor: an ideal path reads every figure far below the
// smallest value the report states, with no event and no finding.
TEST(ReportAnalysis, ResidualOnAnIdealPathIsFarBelowEveryFigure) {
    const ReportResults r = Analyse({});
    ASSERT_TRUE(r.measured) << r.failure.toStdString();
    EXPECT_NEAR(r.latencyFrames, 300.0, 1e-3);
    EXPECT_NEAR(r.driftPpm, 0.0, 0.001);
    EXPECT_TRUE(r.events.empty());
    EXPECT_FALSE(r.resampling.raised) << r.resampling.text.toStdString();
    EXPECT_TRUE(r.channels.texts.isEmpty());
    for (const ChannelFigures& f : r.channel) {
        EXPECT_NEAR(f.levelDbfs, -1.0, 1e-4);
        for (const auto& h : f.harmonic) EXPECT_LT(h->db, -170.0);
        EXPECT_LT(f.thd.db, -170.0);
        EXPECT_LT(f.thdn.db, -170.0);
        EXPECT_EQ(f.noise.bound, FigureBound::Silent);  // digital silence
        EXPECT_LT(f.smpte.db, -150.0);
        EXPECT_LT(f.dfdOrder2.db, -150.0);
        for (const auto& x : f.crosstalk) EXPECT_EQ(x->bound, FigureBound::Silent);
        EXPECT_LT(std::max(-f.responseMinDb, f.responseMaxDb), 1e-4);
        EXPECT_FALSE(f.lowCornerHz.has_value());
        EXPECT_FALSE(f.highCornerHz.has_value());
    }
}

struct PathCase {
    const char* name;
    SyntheticPath path;
};

// GoogleTest finds this by argument-dependent lookup and prints the name; otherwise it would dump
// the bytes of the struct.
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class ReportKnownPath : public ::testing::TestWithParam<PathCase> {};

// The path's parameters are used twice: once to render the recording and once, through the
// polynomial and the filter's magnitude, to work out what the report should say. Parts a path does
// not have are skipped by the conditions below.
TEST_P(ReportKnownPath, EveryFigureMatchesItsAnalyticValue) {
    const SyntheticPath& p = GetParam().path;
    const ReportResults r = Analyse(p);
    ASSERT_TRUE(r.measured) << r.failure.toStdString();
    // The low-pass gets half a frame of room, since a filter can shift the sound in time by
    // itself; the other paths must come within 0.02 frames.
    EXPECT_NEAR(r.latencyFrames, p.delay, p.lowpassHz > 0 ? 0.5 : 0.02);
    EXPECT_NEAR(r.driftPpm, p.driftPpm, 0.05);
    EXPECT_TRUE(r.events.empty()) << r.dropout.text.toStdString();
    EXPECT_FALSE(r.resampling.raised) << r.resampling.text.toStdString();
    EXPECT_TRUE(r.channels.texts.isEmpty()) << r.channels.texts.join(' ').toStdString();

    const double a2 = PolynomialA2(p.h2Db), a3 = PolynomialA3(p.h3Db);
    const double g = std::pow(10.0, p.gainDb / 20.0);
    const double level = std::pow(10.0, Layout().settings.levelDbfs / 20.0);
    // The second tone has an amplitude of 0, so the lines are those of the single report tone.
    auto lines = PolynomialLines(level, ReportToneHz, 0.0, 1.0, a2, a3);
    auto line = [&lines](double hz) { return lines[std::llround(hz)]; };
    // Taken from the lines and not from the level, because a cubic term changes the amplitude of
    // the tone itself as well as adding a harmonic.
    const double fundamental = line(ReportToneHz);
    const double lp = p.lowpassHz > 0 ? LowpassMagnitude(ReportToneHz, p.lowpassHz, 44100) : 1.0;
    for (const ChannelFigures& f : r.channel) {
        EXPECT_NEAR(f.levelDbfs, Db(g * fundamental * lp), 0.01);
        for (int h = 2; h <= 3; ++h) {
            // Harmonics are stated relative to the tone, so the filter counts only by how much
            // more it takes from the harmonic than from the tone.
            const double hlp =
                p.lowpassHz > 0 ? LowpassMagnitude(h * ReportToneHz, p.lowpassHz, 44100) / lp : 1.0;
            const double truth = Db(line(h * ReportToneHz) * hlp / fundamental);
            // Harmonics below -135 dB are not compared, which leaves out those a path does not ask
            // for. The h2_deep case, near -130 dB, still is.
            if (truth > -135) {
                EXPECT_NEAR(Value(f.harmonic[h - 2]), truth, 0.2) << h;
            }
        }
        if (p.noiseDbfs > -300) {
            // White noise: the share of the band, unweighted and A-weighted.
            const double nyquist = 22050.0;
            // Sums the weighting as a power gain in steps of 0.5 Hz, which gives the width in
            // hertz of a flat band passing as much white noise.
            double aShare = 0.0;
            for (double hz = 20.0; hz <= 20000.0; hz += 0.5) aShare += ReferenceAWeight(hz) * 0.5;
            // White noise spreads its power evenly up to 22050 Hz, so 20 Hz to 20 kHz holds 19980
            // / 22050 of it, or 0.43 dB less: -100 dBFS reads -100.43.
            EXPECT_NEAR(f.noise.db, p.noiseDbfs + 10 * std::log10(19980.0 / nyquist), 0.2);
            EXPECT_NEAR(f.noiseWeighted.db, p.noiseDbfs + 10 * std::log10(aShare / nyquist), 0.2);
            EXPECT_NEAR(f.dynamicRange.db, -(p.noiseDbfs + 10 * std::log10(aShare / nyquist)), 0.2);
        }
        if (p.crosstalkDb > -300) {
            for (const auto& x : f.crosstalk) EXPECT_NEAR(Value(x), p.crosstalkDb, 0.3);
        }
        if (p.lowpassHz > 0) {
            const double ref = LowpassMagnitude(1000.0, p.lowpassHz, 44100);
            for (const CurvePoint& point : f.response) {
                EXPECT_NEAR(point.db, Db(LowpassMagnitude(point.hz, p.lowpassHz, 44100) / ref),
                            0.02)
                    << point.hz;
            }
            ASSERT_TRUE(f.highCornerHz.has_value());
            EXPECT_NEAR(*f.highCornerHz, p.lowpassHz * 0.99, p.lowpassHz * 0.03);
        }
    }
}

// Fields left out keep SyntheticPath's defaults. C++ needs the named ones in the order of their
// declaration.
INSTANTIATE_TEST_SUITE_P(
    Paths, ReportKnownPath,
    ::testing::Values(PathCase{"h2_h3", {.gainDb = -6, .h2Db = -80, .h3Db = -90}},
                      PathCase{"h2_deep", {.delay = 1234, .h2Db = -130}},
                      PathCase{"noise", {.noiseDbfs = -100}},
                      PathCase{"crosstalk", {.delay = 0, .crosstalkDb = -70}},
                      PathCase{"lowpass", {.lowpassHz = 15000}},
                      PathCase{"drift_fast", {.delay = 4410, .driftPpm = 50}},
                      PathCase{"drift_slow", {.driftPpm = -120}},
                      PathCase{"fraction_of_a_frame", {.delay = 300.25}},
                      PathCase{"fraction_and_drift", {.delay = 1000.7, .driftPpm = 30}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// SMPTE RP120 / DIN 45403 and IEC 60268-3 against the products a known
// polynomial makes of the two-tone segments: to 0.05 dB.
struct ImdCase {
    const char* name;
    double h2Db, h3Db, gainDb;
};

void PrintTo(const ImdCase& c, std::ostream* os) { *os << c.name; }

class ReportIntermodulation : public ::testing::TestWithParam<ImdCase> {};

TEST_P(ReportIntermodulation, OrdersMatchThePolynomialsProducts) {
    const ImdCase& c = GetParam();
    // The gain goes into the path but not into the expected figures below: it scales the tones and
    // their products alike, so the ratios must not move.
    const ReportResults r = Analyse({.gainDb = c.gainDb, .h2Db = c.h2Db, .h3Db = c.h3Db});
    ASSERT_TRUE(r.measured);
    const double a2 = PolynomialA2(c.h2Db), a3 = PolynomialA3(c.h3Db);
    const double level = std::pow(10.0, Layout().settings.levelDbfs / 20.0);
    // Low and high tone at 4:1, together reaching the sequence's peak level.
    auto smpte = PolynomialLines(0.8 * level, SmpteLowHz, 0.2 * level, SmpteHighHz, a2, a3);
    const double carrier = smpte[7000];
    // Second-order products lie 60 Hz either side of the 7 kHz carrier and third-order ones 120
    // Hz; each pair is added as amplitudes and set against the carrier.
    const double order2 = Db((smpte[6940] + smpte[7060]) / carrier);
    const double order3 = Db((smpte[6880] + smpte[7120]) / carrier);
    auto pair = PolynomialLines(0.5 * level, CcifLowHz, 0.5 * level, CcifHighHz, a2, a3);
    const double sum = pair[19000] + pair[20000];
    // The difference tone is at 20000 - 19000 = 1000 Hz, the third-order products at 2 * 19000 -
    // 20000 = 18000 and 2 * 20000 - 19000 = 21000 Hz. Both figures are relative to the sum of the
    // two tones' amplitudes.
    const double d2 = Db(pair[1000] / sum), d3 = Db((pair[18000] + pair[21000]) / sum);
    for (const ChannelFigures& f : r.channel) {
        auto check = [](const Measured& m, double truth, const char* what) {
            if (truth > -140) {
                EXPECT_EQ(m.bound, FigureBound::None) << what;
                EXPECT_NEAR(m.db, truth, 0.05) << what;
            } else {
                EXPECT_LT(m.db, -140) << what;  // an order the path does not make
            }
        };
        check(f.smpteOrder2, order2, "SMPTE 2nd order");
        check(f.smpteOrder3, order3, "SMPTE 3rd order");
        // The two orders add as powers: two at -60 dB make -57 dB.
        check(f.smpte, 10 * std::log10(std::pow(10, order2 / 10) + std::pow(10, order3 / 10)),
              "SMPTE");
        check(f.dfdOrder2, d2, "d2");
        check(f.dfdOrder3, d3, "d3");
    }
}

INSTANTIATE_TEST_SUITE_P(Polynomials, ReportIntermodulation,
                         ::testing::Values(ImdCase{"second_order_only", -60, -400, 0},
                                           ImdCase{"third_order_only", -400, -60, 0},
                                           ImdCase{"both_second_stronger", -50, -70, -3},
                                           ImdCase{"both_third_stronger", -75, -55, -6}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Fifty recordings of a clean path with noise at -90 dBFS and the capture
// clock anywhere within +-100 ppm, delays and noise drawn afresh: no event,
// no rate conversion, no channel finding, a latency to the frame.
TEST(ReportAnalysis, FiftyCleanNoisyDriftingRunsShowNoEventAndNoConversion) {
    // A fixed seed, so a failing run number names the same recording on the next start with the
    // same standard library.
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> ppm(-100.0, 100.0), delay(0.0, 3000.0);
    for (int run = 0; run < 50; ++run) {
        SyntheticPath path{.delay = delay(random), .noiseDbfs = -90, .driftPpm = ppm(random)};
        path.noiseSeed = static_cast<unsigned>(run + 1);
        const ReportResults r =
            Analyse(path, {SampleFormat::S16, SampleFormat::F32, true, Weighting::A});
        ASSERT_TRUE(r.measured) << run;
        // 100 ppm is 4.41 frames a second at 44.1 kHz, a slip that must be read as drift and not
        // as lost frames or a rate conversion.
        EXPECT_TRUE(r.events.empty()) << "run " << run << ": " << r.dropout.text.toStdString();
        EXPECT_FALSE(r.resampling.raised)
            << "run " << run << ": " << r.resampling.text.toStdString();
        EXPECT_TRUE(r.channels.texts.isEmpty()) << run;
        EXPECT_NEAR(r.driftPpm, path.driftPpm, 0.05) << run;
        EXPECT_NEAR(r.latencyFrames, path.delay, 0.05) << run;
        EXPECT_EQ(r.verdict, Verdict::Pass)
            << run << ": " << r.verdictReasons.join(' ').toStdString();
    }
}
