// The report's health findings on recordings spoiled in known ways: the
// channels (swapped, inverted, dead, low, DC offset), clipping,
// bit-transparency (compared sample for sample when the path looks
// transparent), and sample-rate conversion from its evidence: a clock far
// off, a band edge, a top of the band altered while the rest passes, through
// sox's own converters where sox is installed. The verdict follows.
#include "files/wave_reader.h"
#include "report/report_analysis.h"
#include "report/sequence_wave.h"
#include "synthetic_path.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tonalyx::report;
using namespace tonalyx::files;

namespace {

const SequenceLayout& Layout() {
    static const SequenceLayout layout = MakeSequenceLayout({});
    return layout;
}

ReportResults Analyse(const SyntheticPath& path) {
    return AnalyseRecording(Layout(), RenderThroughPath(Layout(), path),
                            {SampleFormat::S16, SampleFormat::F32, true, Weighting::A});
}

struct ChannelCase {
    const char* name;
    SyntheticPath path;
    bool swapped, invertedLeft, deadRight, lowLeft, dcRight;
    const char* words;  // in the finding's text
};

void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.name; }

class ChannelFindings : public ::testing::TestWithParam<ChannelCase> {};

// A finished recording as it comes back `delay` frames late: the played
// sequence itself, bit for bit.
StereoSignal Delayed(const StereoSignal& played, long long delay) {
    StereoSignal s = played;
    for (std::vector<double>* c : {&s.left, &s.right}) {
        c->insert(c->begin(), static_cast<size_t>(delay), 0.0);
        c->resize(c->size() + 4410, 0.0);
    }
    return s;
}

}  // namespace

TEST_P(ChannelFindings, EachFaultIsSaidInWordsAndNoOther) {
    const ChannelCase& c = GetParam();
    const ReportResults r = Analyse(c.path);
    ASSERT_TRUE(r.measured) << r.failure.toStdString();
    const ChannelHealth& h = r.channels;
    EXPECT_EQ(h.swapped, c.swapped);
    EXPECT_EQ(h.polarityInverted[0], c.invertedLeft);
    EXPECT_FALSE(h.polarityInverted[1]);
    EXPECT_FALSE(h.dead[0]);
    EXPECT_EQ(h.dead[1], c.deadRight);
    EXPECT_EQ(h.lowLevel[0], c.lowLeft);
    EXPECT_FALSE(h.lowLevel[1]);
    EXPECT_FALSE(h.dcOffset[0]);
    EXPECT_EQ(h.dcOffset[1], c.dcRight);
    ASSERT_EQ(h.texts.size(), 1) << h.texts.join('|').toStdString();
    EXPECT_TRUE(h.texts[0].contains(QLatin1String(c.words))) << h.texts[0].toStdString();
    // A channel finding is a warning: the figures are the path's own.
    EXPECT_EQ(r.verdict, Verdict::Warn) << r.verdictReasons.join('|').toStdString();
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.events.empty()) << r.dropout.text.toStdString();
    // Swapped channels have no crosstalk to tell.
    for (const ChannelFigures& f : r.channel)
        for (const auto& x : f.crosstalk) EXPECT_EQ(x.has_value(), !c.swapped);
}

INSTANTIATE_TEST_SUITE_P(
    Channels, ChannelFindings,
    ::testing::Values(ChannelCase{"swapped",
                                  {.crosstalkDb = -80, .noiseDbfs = -100, .swap = true},
                                  true,
                                  false,
                                  false,
                                  false,
                                  false,
                                  "swapped"},
                      ChannelCase{"left_inverted",
                                  {.noiseDbfs = -100, .invert = {true, false}},
                                  false,
                                  true,
                                  false,
                                  false,
                                  false,
                                  "left channel's polarity is inverted"},
                      ChannelCase{"right_dead",
                                  {.noiseDbfs = -100, .channelGainDb = {0.0, -400.0}},
                                  false,
                                  false,
                                  true,
                                  false,
                                  false,
                                  "right channel is dead"},
                      ChannelCase{"left_far_too_low",
                                  {.noiseDbfs = -110, .channelGainDb = {-30.0, 0.0}},
                                  false,
                                  false,
                                  false,
                                  true,
                                  false,
                                  "left channel comes back 30.0 dB below"},
                      ChannelCase{"right_dc_offset",
                                  {.noiseDbfs = -100, .dcOffset = {0.0, 0.005}},
                                  false,
                                  false,
                                  false,
                                  false,
                                  true,
                                  "right channel has a DC offset of 0.50 %"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Clipping fails the run: every figure of the path is suspect.
TEST(ReportHealth, ClippingFailsTheRunAndAPathJustBelowItPasses) {
    const ReportResults clipped = Analyse({.gainDb = 3, .noiseDbfs = -100, .clip = true});
    EXPECT_TRUE(clipped.clipping.raised);
    EXPECT_EQ(clipped.verdict, Verdict::Fail);
    EXPECT_FALSE(clipped.ok);
    EXPECT_TRUE(clipped.failure.contains(QStringLiteral("Clipping")))
        << clipped.failure.toStdString();
    const ReportResults below = Analyse({.gainDb = 0.9, .noiseDbfs = -100, .clip = true});
    EXPECT_FALSE(below.clipping.raised) << below.clipping.text.toStdString();
    EXPECT_EQ(below.verdict, Verdict::Pass) << below.verdictReasons.join('|').toStdString();
}

// A transparent path is compared sample for sample with what was played:
// equal, or how many samples differ and by how much; a path that is not
// transparent is not compared, and the report says why.
TEST(ReportHealth, BitTransparencyIsProvedOrDisprovedSampleForSample) {
    for (SampleFormat format : {SampleFormat::S16, SampleFormat::S24}) {
        const StereoSignal played = PlayedSequence(Layout(), format, true);
        const AnalysisSettings settings{format, format, true, Weighting::A};
        StereoSignal recording = Delayed(played, 777);
        ReportResults r = AnalyseRecording(Layout(), recording, settings);
        EXPECT_TRUE(r.bitExact.checked) << r.bitExact.text.toStdString();
        EXPECT_TRUE(r.bitExact.equal) << r.bitExact.text.toStdString();
        EXPECT_EQ(r.bitExact.comparedSamples, 2 * Layout().frames);
        EXPECT_EQ(r.verdict, Verdict::Pass) << r.verdictReasons.join('|').toStdString();

        // Three samples off by one, two and three steps.
        const double step = FormatStep(format);
        recording.left[777 + 200000] += step;
        recording.right[777 + 300000] -= 2 * step;
        recording.left[777 + 400000] += 3 * step;
        r = AnalyseRecording(Layout(), recording, settings);
        EXPECT_TRUE(r.bitExact.checked);
        EXPECT_FALSE(r.bitExact.equal);
        EXPECT_EQ(r.bitExact.differingSamples, 3);
        EXPECT_DOUBLE_EQ(r.bitExact.maxDifferenceLsb, 3.0);
        EXPECT_EQ(r.verdict, Verdict::Warn);
        EXPECT_TRUE(r.bitExact.text.contains(QStringLiteral("3 of")))
            << r.bitExact.text.toStdString();
    }
    // Played without dither and taken for dithered: the samples differ by
    // the dither, one step at most.
    const StereoSignal plain = PlayedSequence(Layout(), SampleFormat::S16, false);
    ReportResults r = AnalyseRecording(Layout(), Delayed(plain, 10),
                                       {SampleFormat::S16, SampleFormat::S16, true, Weighting::A});
    EXPECT_TRUE(r.bitExact.checked);
    EXPECT_FALSE(r.bitExact.equal);
    EXPECT_LE(r.bitExact.maxDifferenceLsb, 1.0);
    r = AnalyseRecording(Layout(), Delayed(plain, 10),
                         {SampleFormat::S16, SampleFormat::S16, false, Weighting::A});
    EXPECT_TRUE(r.bitExact.equal) << r.bitExact.text.toStdString();

    // Not transparent: 6 dB down, or a delay between frames.
    r = Analyse({.gainDb = -6});
    EXPECT_FALSE(r.bitExact.checked);
    EXPECT_TRUE(r.bitExact.text.contains(QStringLiteral("level comes back -6.00 dB")))
        << r.bitExact.text.toStdString();
    r = Analyse({.delay = 100.5});
    EXPECT_FALSE(r.bitExact.checked);
    EXPECT_TRUE(r.bitExact.text.contains(QStringLiteral("not a whole number of frames")));
}

// A clock far off is a conversion between nominal rates, whichever way.
TEST(ReportHealth, TonesFarOffTheirFrequenciesAreARateConversion) {
    for (double scale : {44100.0 / 48000.0, 48000.0 / 44100.0}) {
        const ReportResults r = Analyse({.noiseDbfs = -100, .timeScale = scale});
        ASSERT_TRUE(r.measured) << r.failure.toStdString();
        EXPECT_TRUE(r.resampling.raised);
        EXPECT_TRUE(r.resampling.text.contains(QStringLiteral("off their frequencies")))
            << r.resampling.text.toStdString();
        EXPECT_TRUE(r.events.empty()) << r.dropout.text.toStdString();
        EXPECT_EQ(r.verdict, Verdict::Warn);
    }
    // 300 ppm is a clock, not a conversion.
    const ReportResults drift = Analyse({.noiseDbfs = -100, .driftPpm = 300});
    EXPECT_FALSE(drift.resampling.raised) << drift.resampling.text.toStdString();
}

namespace {

bool HaveSox() { return !QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty(); }

// The played sequence at `rate` through sox, one run per step (output
// options, then "|" and effects), read back and analysed.
ReportResults ThroughSox(int rate, const std::vector<QStringList>& steps) {
    QTemporaryDir dir;
    const SequenceLayout layout = MakeSequenceLayout({rate, -1.0});
    QString file = dir.filePath(QStringLiteral("0.wav")), error;
    EXPECT_TRUE(WriteStereoWave(file, PlayedSequence(layout, SampleFormat::S16, true),
                                SampleFormat::S16, &error));
    for (size_t i = 0; i < steps.size(); ++i) {
        const QString next = dir.filePath(QStringLiteral("%1.wav").arg(i + 1));
        // Output options come before the output file, effects after it.
        QStringList arguments{file};
        QStringList effects;
        bool inEffects = false;
        for (const QString& a : steps[i]) {
            if (a == QLatin1String("|")) {
                inEffects = true;
                continue;
            }
            (inEffects ? effects : arguments) << a;
        }
        QProcess run;
        run.start(QStringLiteral("sox"), arguments + QStringList{next} + effects);
        EXPECT_TRUE(run.waitForFinished(60000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        file = next;
    }
    WaveFileReader reader;
    EXPECT_TRUE(reader.Open(file, &error)) << error.toStdString();
    StereoSignal capture;
    capture.rate = static_cast<int>(reader.Info().sampleRate);
    std::vector<float> left(65536), right(65536);
    float* into[2] = {left.data(), right.data()};
    for (int64_t got; (got = reader.Read(65536, into, &error)) > 0;) {
        capture.left.insert(capture.left.end(), left.begin(), left.begin() + got);
        capture.right.insert(capture.right.end(), right.begin(), right.begin() + got);
    }
    const SampleFormat recorded = reader.Info().isFloat ? SampleFormat::F32 : SampleFormat::S16;
    return AnalyseRecording(layout, capture, {SampleFormat::S16, recorded, true, Weighting::A});
}

struct SoxCase {
    const char* name;
    int rate;
    std::vector<QStringList> steps;
    bool converted;
};

void PrintTo(const SoxCase& c, std::ostream* os) { *os << c.name; }

class SoxPaths : public ::testing::TestWithParam<SoxCase> {};

QStringList Args(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* a : list) out << QLatin1String(a);
    return out;
}

}  // namespace

// Rate conversions with no net drift, through sox's converter (its default,
// with its dither on 16-bit output, or in float): each is flagged with its
// evidence; a path through sox that converts nothing is not.
TEST_P(SoxPaths, ARoundTripThroughAnotherRateIsFlaggedWithItsEvidence) {
    if (!HaveSox()) GTEST_SKIP() << "no sox";
    const SoxCase& c = GetParam();
    const ReportResults r = ThroughSox(c.rate, c.steps);
    ASSERT_TRUE(r.measured) << r.failure.toStdString();
    EXPECT_TRUE(r.events.empty()) << r.dropout.text.toStdString();
    EXPECT_NEAR(r.driftPpm, 0.0, 0.05);
    EXPECT_EQ(r.resampling.raised, c.converted) << r.resampling.text.toStdString();
    if (c.converted) {
        EXPECT_FALSE(r.resampling.evidence.isEmpty());
        EXPECT_EQ(r.verdict, Verdict::Warn);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sox, SoxPaths,
    ::testing::Values(SoxCase{"through_48000_and_back_16bit",
                              44100,
                              {Args({"-r", "48000"}), Args({"-r", "44100"})},
                              true},
                      SoxCase{"through_48000_and_back_float",
                              44100,
                              {Args({"-e", "floating-point", "-b", "32", "-r", "48000"}),
                               Args({"-e", "floating-point", "-b", "32", "-r", "44100"})},
                              true},
                      SoxCase{"48000_through_a_44100_device",
                              48000,
                              {Args({"-r", "44100"}), Args({"-r", "48000"})},
                              true},
                      SoxCase{"48000_through_a_44100_device_float",
                              48000,
                              {Args({"-e", "floating-point", "-b", "32", "-r", "44100"}),
                               Args({"-e", "floating-point", "-b", "32", "-r", "48000"})},
                              true},
                      // Processed (sox's dither on a float copy), but no rate conversion.
                      SoxCase{"processed_without_conversion",
                              44100,
                              {Args({"-e", "floating-point", "-b", "32", "|", "vol", "1.0"}),
                               Args({"-b", "16", "|", "vol", "1.0"})},
                              false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });
