// The report held to limits, to a baseline and over repeats: the limits file
// read (and every kind of bad one refused with its line), each figure's
// verdict and by how much a limit failed, a baseline of a clean path beside
// a path with a known gain change and one with a low-pass, baselines of
// other schema versions, and the statistics of runs through a noisy path.
#include "report/report_analysis.h"
#include "report/report_compare.h"
#include "report/report_limits.h"
#include "report/report_repeat.h"
#include "report/report_writers.h"
#include "synthetic_path.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>

using namespace tonalyx::report;

namespace {

const SequenceLayout& Layout() {
    static const SequenceLayout layout = MakeSequenceLayout({});
    return layout;
}

// Renders the shared layout through the path and analyses it with that same layout. The settings
// are the same for every run here, so two results differ only by their paths.
ReportResults Analyse(const SyntheticPath& path) {
    return AnalyseRecording(Layout(), RenderThroughPath(Layout(), path),
                            {SampleFormat::S16, SampleFormat::F32, true, Weighting::A});
}

// A clean path with a known second harmonic and noise.
const ReportResults& Known() {
    // Analysed once and shared by several tests, so it is handed out const: a test that applies
    // limits or a baseline, which write their findings into the results, works on a copy.
    static const ReportResults results = Analyse({.h2Db = -80, .noiseDbfs = -100});
    return results;
}

// Finds one figure by key and channel. The rows live in a static vector that the next call fills
// anew, so a reference from one call must be used or copied before the next; the callers here take
// the value out at once.
const FigureRow& Row(const ReportResults& r, const QString& key, const QString& channel) {
    static std::vector<FigureRow> rows;
    rows = ReportFigureRows(r);
    for (const FigureRow& row : rows)
        if (row.key == key && row.channel == channel) return row;
    ADD_FAILURE() << "no figure " << key.toStdString() << " " << channel.toStdString();
    static const FigureRow none;
    return none;
}

LimitSet Limits(const char* text) {
    LimitSet limits;
    QString error;
    EXPECT_TRUE(
        ParseLimits(QString::fromUtf8(text), QStringLiteral("limits.toml"), &limits, &error))
        << error.toStdString();
    return limits;
}

}  // namespace

TEST(ReportLimits, ReadsEveryFieldIntegersAndFloatsAlike) {
    const LimitSet limits = Limits(R"(# production limits
[[limit]]
key = "thd_n"
max = -90

[[limit]]
key = "level"
channel = "left"
min = -1.5
max = -0.5
unit = "dBFS"

[[limit]]
key = "crosstalk_1k"
channel = "right_to_left"
max = -60.0

[[limit]]
key = "dropouts"
channel = "all"
max = 0
)");
    ASSERT_EQ(limits.rules.size(), 4u);
    EXPECT_EQ(limits.rules[0].key, "thd_n");
    // A rule without a channel holds for all channels.
    EXPECT_EQ(limits.rules[0].channel, "all");
    EXPECT_EQ(limits.rules[0].max, -90.0);
    EXPECT_FALSE(limits.rules[0].min.has_value());
    EXPECT_EQ(limits.rules[0].line, 2);
    EXPECT_EQ(limits.rules[1].channel, "left");
    EXPECT_EQ(limits.rules[1].min, -1.5);
    EXPECT_EQ(limits.rules[1].line, 6);
    EXPECT_EQ(limits.rules[2].channel, "right_to_left");
    EXPECT_EQ(limits.rules[3].key, "dropouts");
}

TEST(ReportLimits, RefusesEveryKindOfBadFileWithItsLine) {
    // line is where the message must point and says a piece of it that must appear, so the rest of
    // the wording is free to change.
    struct Case {
        const char* name;
        const char* text;
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"syntax", "[[limit]]\nkey = \"thd_n\"\nmax = = -90\n", 3, "bad TOML"},
        {"unclosed string", "[[limit]]\nkey = \"thd_n\nmax = -90\n", 2, "bad TOML"},
        {"unknown key", "[[limit]]\nkey = \"thdn\"\nmax = -90\n", 2, "unknown figure key 'thdn'"},
        {"unknown channel", "[[limit]]\nkey = \"thd_n\"\nchannel = \"centre\"\nmax = -90\n", 3,
         "no channel 'centre'"},
        {"channel of another figure", "[[limit]]\nkey = \"balance\"\nchannel = \"left\"\nmax = 1\n",
         3, "no channel 'left'"},
        {"unit mismatch", "[[limit]]\nkey = \"thd_n\"\nunit = \"%\"\nmax = 0.01\n", 3,
         "thd_n is in dB, not %"},
        {"min above max", "\n[[limit]]\nkey = \"level\"\nmin = -0.5\nmax = -1.5\n", 2,
         "min -0.5 above max -1.5"},
        {"no bound", "[[limit]]\nkey = \"level\"\nunit = \"dBFS\"\n", 1, "neither min nor max"},
        {"no key", "[[limit]]\nmax = 3\n", 1, "needs a key"},
        {"unknown field", "[[limit]]\nkey = \"level\"\nmaximum = 3\n", 3,
         "unknown field 'maximum'"},
        {"bound not a number", "[[limit]]\nkey = \"level\"\nmax = \"-1\"\n", 3,
         "max must be a number"},
        {"bound not finite", "[[limit]]\nkey = \"level\"\nmax = nan\n", 3, "finite"},
        {"key not a string", "[[limit]]\nkey = 3\nmax = 1\n", 2, "key must be a string"},
        {"not a table array", "[limit]\nkey = \"level\"\nmax = 1\n", 1, "[[limit]] tables"},
        {"another table", "[[limit]]\nkey = \"level\"\nmax = 1\n[[limits]]\n", 4,
         "unknown entry 'limits'"},
        {"nothing in it", "# no limits yet\n", 1, "no [[limit]]"},
    };
    for (const Case& c : cases) {
        LimitSet limits;
        QString error;
        EXPECT_FALSE(ParseLimits(QString::fromUtf8(c.text), QStringLiteral("/x/limits.toml"),
                                 &limits, &error))
            << c.name;
        // Only the file's name is expected here, although the path given was /x/limits.toml.
        const QString start = QStringLiteral("limits.toml:%1: ").arg(c.line);
        EXPECT_TRUE(error.startsWith(start)) << c.name << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.says)))
            << c.name << ": " << error.toStdString();
        EXPECT_FALSE(error.contains(QLatin1Char('\n'))) << c.name;
    }
    QString error;
    LimitSet limits;
    // A file that cannot be opened has no line to name, so the message starts differently.
    EXPECT_FALSE(ReadLimitsFile(QStringLiteral("/nonexistent/limits.toml"), &limits, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot read the limits file")))
        << error.toStdString();
}

TEST(ReportLimits, EachFigureGetsItsVerdictAndAFailedLimitSaysByHowMuch) {
    ASSERT_TRUE(Known().ok) << Known().failure.toStdString();
    // The values are copied out of the rows here because the next Row call refills them. The
    // limits below are built from them, so they stay a fixed distance from what was measured.
    const double h2 = *Row(Known(), "harmonic_2", "left").value;  // about -81 dB
    const double level = *Row(Known(), "level", "right").value;   // -1 dBFS
    // by is how far the figure lies beyond the limit, and side which of min and max it broke; both
    // are read only where failures is above 0.
    struct Case {
        const char* name;
        QString text;
        int failures;
        const char* side;
        double by;
    };
    // Worked through: a level of -1 dBFS against a min of -0.75 fails by 0.25 on the one channel
    // named, while harmonic_2 against a max 2 dB under it names no channel and so fails twice. An
    // upper bound that cannot prove a min has no known distance from it and reports 0. No clicks
    // against a min of 1 fails by 1.
    const Case cases[] = {
        {"max met", QStringLiteral("[[limit]]\nkey = \"harmonic_2\"\nmax = %1\n").arg(h2 + 1), 0,
         "", 0},
        {"max broken on both channels",
         QStringLiteral("[[limit]]\nkey = \"harmonic_2\"\nmax = %1\n").arg(h2 - 2), 2, "max", 2},
        {"min broken on one channel",
         QStringLiteral("[[limit]]\nkey = \"level\"\nchannel = \"right\"\nmin = %1\n")
             .arg(level + 0.25),
         1, "min", 0.25},
        {"range met", QStringLiteral("[[limit]]\nkey = \"level\"\nmin = -1.1\nmax = -0.9\n"), 0, "",
         0},
        // Crosstalk is under the noise: "< X" meets a max above X and proves no min.
        {"upper bound meets a max",
         QStringLiteral("[[limit]]\nkey = \"crosstalk_1k\"\nmax = -60\n"), 0, "", 0},
        {"upper bound proves no min",
         QStringLiteral(
             "[[limit]]\nkey = \"crosstalk_1k\"\nchannel = \"left_to_right\"\nmin = -200\n"),
         1, "min", 0},
        {"health count met", QStringLiteral("[[limit]]\nkey = \"dropouts\"\nmax = 0\n"), 0, "", 0},
        {"health count broken", QStringLiteral("[[limit]]\nkey = \"clicks\"\nmin = 1\n"), 1, "min",
         1},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, since ApplyLimits writes the checks, the verdict and its
        // reasons into it.
        ReportResults r = Known();
        const LimitSet limits = Limits(c.text.toUtf8().constData());
        ApplyLimits(limits, &r);
        ASSERT_EQ(static_cast<int>(r.checks.limitsFailed.size()), c.failures) << c.name;
        EXPECT_EQ(r.checks.Failed(), c.failures > 0) << c.name;
        EXPECT_EQ(r.verdict == Verdict::Fail, c.failures > 0) << c.name;
        EXPECT_TRUE(r.ok) << c.name;  // the run itself went well
        const QStringList verdicts = FigureVerdicts(r, ReportFigureRows(r));
        const int failedFigures = static_cast<int>(verdicts.count(QStringLiteral("fail")));
        // dropouts and clicks count events in the run and are not held to the per-figure verdicts.
        if (limits.rules[0].key != QLatin1String("dropouts") &&
            limits.rules[0].key != QLatin1String("clicks")) {
            // At least one verdict must exist, or a rule that matched no figure would look like
            // one that was met.
            EXPECT_GT(verdicts.count(QStringLiteral("pass")) + failedFigures, 0) << c.name;
            EXPECT_EQ(failedFigures, c.failures) << c.name;
        }
        if (c.failures == 0) continue;
        const LimitFailure& f = r.checks.limitsFailed.front();
        EXPECT_EQ(f.side, c.side) << c.name;
        EXPECT_NEAR(f.by, c.by, 1e-4) << c.name;  // the limit went through text
        EXPECT_EQ(f.line, 1) << c.name;
        EXPECT_TRUE(r.verdictReasons.front().startsWith(QStringLiteral("Limit failed: ")))
            << c.name;
    }
    // Figures no limit names have no verdict.
    ReportResults r = Known();
    ApplyLimits(Limits("[[limit]]\nkey = \"thd_n\"\nchannel = \"left\"\nmax = 0\n"), &r);
    const auto rows = ReportFigureRows(r);
    const QStringList verdicts = FigureVerdicts(r, rows);
    EXPECT_EQ(verdicts.count(QStringLiteral("pass")), 1);
    EXPECT_EQ(verdicts.count(QString()), rows.size() - 1);
}

TEST(ReportLimits, ASilentFigureMeetsEveryMaxAndNoMin) {
    // No noise at all, no crosstalk: the crosstalk comes back as digital silence.
    const ReportResults quiet = Analyse({});
    ASSERT_EQ(Row(quiet, "crosstalk_1k", "left_to_right").bound, FigureBound::Silent);
    ReportResults r = quiet;
    ApplyLimits(Limits("[[limit]]\nkey = \"crosstalk_1k\"\nmax = -100\n"), &r);
    EXPECT_TRUE(r.checks.limitsFailed.empty());
    // Back to the unjudged results, so the first limit's outcome is not carried into the second.
    r = quiet;
    ApplyLimits(Limits("[[limit]]\nkey = \"crosstalk_1k\"\nmin = -300\n"), &r);
    // One failure for each direction, left to right and right to left: silence is below any
    // number, so not even -300 dB is proved as a min.
    EXPECT_EQ(r.checks.limitsFailed.size(), 2u);
}

TEST(ReportCompare, AGainChangeShowsAgainstACleanBaseline) {
    // The baseline goes through the report's JSON as a saved one would, so the writer and the
    // reader are tested along with the comparison.
    const ReportResults clean = Analyse({});
    Baseline baseline;
    QString error;
    ASSERT_TRUE(
        BaselineFromJson(ReportJson(clean), QStringLiteral("clean.json"), &baseline, &error))
        << error.toStdString();
    EXPECT_EQ(baseline.schemaVersion, 2);

    // The same path again is within any tolerance.
    ReportResults same = clean;
    CompareWithBaseline(baseline, 0.01, &same);
    EXPECT_FALSE(same.checks.Failed());
    EXPECT_NE(same.verdict, Verdict::Fail);

    // 1 dB less gain: the level moves by exactly that; figures relative to the
    // tone and the response do not.
    const ReportResults quieter = Analyse({.gainDb = -1.0});
    ReportResults r = quieter;
    CompareWithBaseline(baseline, DefaultToleranceDb, &r);
    const auto rows = ReportFigureRows(r);
    for (size_t i = 0; i < rows.size(); ++i) {
        const BaselineFigure& b = r.checks.baseline[i];
        EXPECT_EQ(b.key, rows[i].key);
        if (rows[i].key == QLatin1String("level") ||
            rows[i].key == QLatin1String("dynamic_range")) {
            ASSERT_TRUE(b.difference);
            // The difference is now minus then, so a drop in level is -1 and a gain in dynamic
            // range +1.
            EXPECT_NEAR(*b.difference, rows[i].key == QLatin1String("level") ? -1.0 : 1.0, 0.01);
            EXPECT_TRUE(b.judged);
            EXPECT_FALSE(b.within);
        }
        // Both are ratios in which the gain cancels: tone against residue, and left against right.
        if (rows[i].key == QLatin1String("thd_n") || rows[i].key == QLatin1String("balance")) {
            EXPECT_TRUE(b.within) << rows[i].key.toStdString();
        }
    }
    for (int c = 0; c < 2; ++c) {
        ASSERT_TRUE(r.checks.responseDifferenceDb[c]);
        EXPECT_LT(*r.checks.responseDifferenceDb[c], 0.01);
    }
    EXPECT_TRUE(r.checks.Failed());
    EXPECT_EQ(r.verdict, Verdict::Fail);
    EXPECT_TRUE(r.verdictReasons.front().contains(QStringLiteral("level left")))
        << r.verdictReasons.front().toStdString();
    const QStringList verdicts = FigureVerdicts(r, rows);
    // The level of each channel, and the dynamic range: the sequence's own
    // noise (its dither) fell with the gain while full scale stayed.
    EXPECT_EQ(verdicts.count(QStringLiteral("fail")), 4);

    // Within a tolerance wider than the change, it passes.
    r = quieter;
    CompareWithBaseline(baseline, 1.1, &r);
    EXPECT_FALSE(r.checks.Failed());

    // A low-pass at 8 kHz moves the response's top far beyond the tolerance.
    r = Analyse({.lowpassHz = 8000});
    CompareWithBaseline(baseline, DefaultToleranceDb, &r);
    EXPECT_TRUE(r.checks.responseOutside);
    ASSERT_TRUE(r.checks.responseDifferenceDb[0]);
    EXPECT_GT(*r.checks.responseDifferenceDb[0], 3.0);
}

TEST(ReportCompare, ReadsVersionOneAndRefusesWhatItCannotRead) {
    QJsonObject json = ReportJson(Known());
    // Version 1 had the same figures and keys without the newer fields.
    QJsonObject v1 = json;
    // QJsonObject copies on write, so changing v1 leaves json as it was for the cases further
    // down.
    v1["schema_version"] = 1;
    for (const char* field : {"program", "run", "verdict", "verdict_reasons"}) v1.remove(field);
    Baseline baseline;
    QString error;
    ASSERT_TRUE(BaselineFromJson(v1, QStringLiteral("v1.json"), &baseline, &error))
        << error.toStdString();
    EXPECT_EQ(baseline.schemaVersion, 1);
    EXPECT_EQ(baseline.figures.size(), ReportFigureRows(Known()).size());
    EXPECT_FALSE(baseline.response[0].empty());

    struct Case {
        const char* name;
        QJsonObject json;
        const char* says;
    };
    QJsonObject v3 = json;
    v3["schema_version"] = 3;
    QJsonObject none = json;
    none.remove("schema_version");
    QJsonObject noKeys = json;
    QJsonArray figures;
    // toArray and toObject return copies, so the keys are taken out of copies and a new array is
    // put back in place of the old one.
    for (const QJsonValue& v : json["figures"].toArray()) {
        QJsonObject f = v.toObject();
        f.remove("key");
        figures.append(f);
    }
    noKeys["figures"] = figures;
    const Case cases[] = {
        {"newer", v3, "schema version 3; this program reads versions 1 and 2"},
        {"no version", none, "not a report.json"},
        {"no figure keys", noKeys, "no figures with a key"},
        {"something else", QJsonObject{{"hello", 1}}, "not a report.json"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(BaselineFromJson(c.json, QStringLiteral("b.json"), &baseline, &error))
            << c.name;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.says)))
            << c.name << ": " << error.toStdString();
    }
}

TEST(ReportRepeat, StatisticsOverRunsThroughANoisyPathLeaveFailedRunsOut) {
    // -90 dBFS of noise, a new draw each run.
    std::vector<ReportResults> runs;
    for (unsigned seed : {11u, 12u, 13u, 14u})
        runs.push_back(Analyse({.noiseDbfs = -90, .noiseSeed = seed}));
    // A clipped run fails and must not move the mean.
    runs.insert(runs.begin() + 1, Analyse({.gainDb = 3.0, .noiseDbfs = -90, .clip = true}));
    // The path's 3 dB over a sequence at -1 dBFS reaches +2 dBFS, which clips. Inserted at index
    // 1, the run is the second of five, and the messages below count from 1: run 2.
    ASSERT_FALSE(runs[1].ok);
    const ReportResults combined = CombineRepeatedRuns(runs);
    // The total counts the failed run too, while the statistics leave it out.
    EXPECT_EQ(combined.checks.repeatRuns, 5);
    EXPECT_EQ(combined.checks.repeatFailed, 1);
    ASSERT_EQ(combined.checks.failedRunReasons.size(), 1);
    EXPECT_TRUE(combined.checks.failedRunReasons[0].startsWith(QStringLiteral("run 2: ")));
    EXPECT_FALSE(combined.ok);
    EXPECT_TRUE(combined.verdictReasons.front().startsWith(QStringLiteral("1 of 5 runs failed")));

    const auto rows = ReportFigureRows(combined);
    // One entry per row in the same order, which the loop's shared index relies on.
    ASSERT_EQ(combined.checks.statistics.size(), rows.size());
    int checked = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].key != QLatin1String("noise") && rows[i].key != QLatin1String("thd_n"))
            continue;
        std::vector<double> values;
        // The index i is used on each run's own rows, so it relies on every good run giving the
        // same rows in the same order.
        for (const ReportResults& run : runs)
            if (run.ok) values.push_back(*ReportFigureRows(run)[i].value);
        ASSERT_EQ(values.size(), 4u);
        double mean = 0;
        for (double v : values) mean += v / 4;
        double squares = 0;
        for (double v : values) squares += (v - mean) * (v - mean);
        const FigureStatistics& s = combined.checks.statistics[i];
        EXPECT_EQ(s.runs, 4);
        EXPECT_NEAR(s.mean, mean, 1e-9);
        EXPECT_DOUBLE_EQ(s.min, *std::min_element(values.begin(), values.end()));
        EXPECT_DOUBLE_EQ(s.max, *std::max_element(values.begin(), values.end()));
        ASSERT_TRUE(s.stdDev);
        // The sample deviation: the squares are divided by 3, one less than the 4 runs.
        EXPECT_NEAR(*s.stdDev, std::sqrt(squares / 3), 1e-9);
        EXPECT_GT(*s.stdDev, 0.0);         // the draws differ
        EXPECT_LT(*s.stdDev, 0.1);         // but the noise's level hardly does
        EXPECT_EQ(rows[i].value, s.mean);  // the figure is the mean
        if (rows[i].key == QLatin1String("noise")) {
            // White noise over 22.05 kHz, measured in 20 Hz - 20 kHz.
            EXPECT_NEAR(s.mean, -90.0 + 10 * std::log10(19980.0 / 22050.0), 0.1);
        }
        ++checked;
    }
    // Two keys on two channels; without this count a renamed key would let the loop pass without
    // checking a thing.
    EXPECT_EQ(checked, 4);

    // A product under the noise gives bounds: the statistics are bounds too.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].key == QLatin1String("harmonic_2")) {
            // A bound says only that the harmonic is no higher, so its spread over the runs is
            // unknown and no deviation is given.
            EXPECT_TRUE(combined.checks.statistics[i].upper);
            EXPECT_FALSE(combined.checks.statistics[i].stdDev);
            EXPECT_EQ(rows[i].bound, FigureBound::Upper);
        }
}

TEST(ReportRepeat, LimitsHoldTheMeanAndTheWorstRun) {
    std::vector<ReportResults> runs;
    for (double gain : {-0.2, 0.0, 0.2}) runs.push_back(Analyse({.gainDb = gain}));
    const ReportResults combined = CombineRepeatedRuns(runs);
    ASSERT_TRUE(combined.ok);
    // Mean -1 dBFS, runs -1.2 .. -0.8: a max of -0.9 holds the mean, not the worst run.
    ReportResults r = combined;
    ApplyLimits(Limits("[[limit]]\nkey = \"level\"\nchannel = \"left\"\nmax = -0.9\n"), &r);
    ASSERT_EQ(r.checks.limitsFailed.size(), 1u);
    // The mean of -1 passes the max of -0.9, but the loudest run at -0.8 is 0.1 over it.
    EXPECT_EQ(r.checks.limitsFailed[0].over, "worst run");
    EXPECT_NEAR(r.checks.limitsFailed[0].by, 0.1, 0.005);
    // A max of -0.95 under the mean fails both.
    r = combined;
    ApplyLimits(Limits("[[limit]]\nkey = \"level\"\nchannel = \"left\"\nmax = -1.05\n"), &r);
    ASSERT_EQ(r.checks.limitsFailed.size(), 2u);
    EXPECT_EQ(r.checks.limitsFailed[0].over, "mean");
    // The mean of -1 is 0.05 over a max of -1.05; the loudest run, at -0.8, is over it as well.
    EXPECT_NEAR(r.checks.limitsFailed[0].by, 0.05, 0.005);
    EXPECT_EQ(r.checks.limitsFailed[1].over, "worst run");
    // A min under the lowest run holds.
    r = combined;
    // For a min the worst run is the lowest, here -1.2 against -1.25. No channel is named, so both
    // must hold.
    ApplyLimits(Limits("[[limit]]\nkey = \"level\"\nmin = -1.25\n"), &r);
    EXPECT_TRUE(r.checks.limitsFailed.empty());
}

// Whether a figure lies within the tolerance of the baseline's, for each kind
// of figure on either side: values (with their uncertainty), upper bounds,
// digital silence and none.
TEST(ReportCompare, BoundsSilenceAndUncertaintyAgainstTheTolerance) {
    // now replaces the left third harmonic of a good run, and then is the only figure in the
    // baseline; within is the expected judgement at a tolerance of 0.5 dB.
    struct Case {
        const char* name;
        std::optional<Measured> now;
        FigureRow then;
        bool within;
    };
    // FigureRow is filled by position, so this follows the order of its fields. The key and
    // channel match the figure replaced below; otherwise the comparison would not pair them.
    auto row = [](std::optional<double> value, FigureBound bound,
                  std::optional<double> uncertainty = {}) {
        return FigureRow{QStringLiteral("harmonic_3"),
                         {},
                         QStringLiteral("left"),
                         value,
                         QStringLiteral("dB"),
                         bound,
                         uncertainty};
    };
    // An uncertainty of 3 dB outweighs the tolerance of 0.5 dB: 2 dB apart still passes and 4 dB
    // apart does not.
    const Measured withUncertainty{-100.0, FigureBound::None, 3.0};
    // An upper bound stands for anything at or below it, so a pair passes when the two could still
    // be the same figure. A value of -119.6 is 0.4 over a bound of -120 and passes within 0.5; a
    // bound of -130 beside a value of -120 leaves at least 10 dB between them and fails. Silence
    // agrees with silence and with a bound, but not with a value.
    const Case cases[] = {
        {"values 0.4 dB apart", Measured::Value(-100.0), row(-100.4, FigureBound::None), true},
        {"values 0.6 dB apart", Measured::Value(-100.0), row(-100.6, FigureBound::None), false},
        {"apart by less than the uncertainty", withUncertainty, row(-102.0, FigureBound::None),
         true},
        {"apart by more than the uncertainty", withUncertainty, row(-104.0, FigureBound::None),
         false},
        {"value under a bound", Measured::Value(-130.0), row(-120.0, FigureBound::Upper), true},
        {"value just over a bound", Measured::Value(-119.6), row(-120.0, FigureBound::Upper), true},
        {"value far over a bound", Measured::Value(-110.0), row(-120.0, FigureBound::Upper), false},
        {"bound over a value", Measured::UpperBound(-90.0), row(-120.0, FigureBound::None), true},
        {"bound under a value", Measured::UpperBound(-130.0), row(-120.0, FigureBound::None),
         false},
        {"two bounds", Measured::UpperBound(-90.0), row(-140.0, FigureBound::Upper), true},
        {"silence beside silence", Measured::Silence(), row({}, FigureBound::Silent), true},
        {"silence beside a bound", Measured::Silence(), row(-120.0, FigureBound::Upper), true},
        {"silence beside a value", Measured::Silence(), row(-120.0, FigureBound::None), false},
        {"a value beside silence", Measured::Value(-140.0), row({}, FigureBound::Silent), false},
        {"nothing beside a value", std::nullopt, row(-120.0, FigureBound::None), false},
    };
    for (const Case& c : cases) {
        ReportResults r = Known();
        r.channel[0].harmonic[1] = c.now;
        Baseline baseline;
        // With a single figure in the baseline, the overall verdict checked below hangs on that
        // one alone: figures without a counterpart must not fail the run.
        baseline.figures = {c.then};
        CompareWithBaseline(baseline, 0.5, &r);
        const auto rows = ReportFigureRows(r);
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].key == QLatin1String("harmonic_3") &&
                rows[i].channel == QLatin1String("left")) {
                EXPECT_TRUE(r.checks.baseline[i].judged) << c.name;
                EXPECT_EQ(r.checks.baseline[i].within, c.within) << c.name;
            }
        EXPECT_EQ(r.checks.Failed(), !c.within) << c.name;
    }
}
