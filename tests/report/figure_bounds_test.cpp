// Figures against the noise under them: a product that does not rise above
// the noise is an upper bound that holds the truth at its confidence;
// "silent" is digital silence only; an uncertainty is stated where it
// exceeds 0.1 dB and covers the truth at 95 %. Also the chi-square quantiles
// the bounds rest on, against tabulated values.
#include "report/noise_bounds.h"
#include "report/report_analysis.h"
#include "synthetic_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

using namespace tonalyx::report;

namespace {

const SequenceLayout& Layout() {
    static const SequenceLayout layout = MakeSequenceLayout({});
    return layout;
}

ReportResults Analyse(const SyntheticPath& path) {
    return AnalyseRecording(Layout(), RenderThroughPath(Layout(), path),
                            {SampleFormat::F32, SampleFormat::F32, false, Weighting::A});
}

}  // namespace

TEST(NoiseBounds, ChiSquareQuantilesMatchTheTables) {
    struct Row {
        double p, dof, quantile;
    };
    for (const Row& row : {Row{0.95, 10, 18.307}, Row{0.05, 10, 3.940}, Row{0.99, 16, 32.000},
                           Row{0.95, 40, 55.758}, Row{0.05, 40, 26.509}, Row{0.99, 4, 13.277}})
        EXPECT_NEAR(ChiSquareQuantileOverDof(row.p, row.dof) * row.dof, row.quantile,
                    0.01 * row.quantile)
            << row.p << " " << row.dof;
}

// Crosstalk and harmonics far under the noise: upper bounds, never numbers,
// and above the truth; with the silent channel exactly zero: "silent".
TEST(NoiseBounds, ProductsUnderTheNoiseAreUpperBoundsAndSilenceIsDigitalOnly) {
    const ReportResults noisy = Analyse({.h2Db = -140, .crosstalkDb = -140, .noiseDbfs = -100});
    for (const ChannelFigures& f : noisy.channel) {
        for (const auto& x : f.crosstalk) {
            ASSERT_TRUE(x.has_value());
            EXPECT_EQ(x->bound, FigureBound::Upper);
            EXPECT_GT(x->db, -140.0);
            EXPECT_LT(x->db, -100.0);  // near the noise in the lobe, not at it
        }
        ASSERT_TRUE(f.harmonic[0].has_value());
        EXPECT_EQ(f.harmonic[0]->bound, FigureBound::Upper);
        EXPECT_GT(f.harmonic[0]->db, -140.0);
        EXPECT_EQ(f.thd.bound, FigureBound::Upper);
        EXPECT_EQ(f.noise.bound, FigureBound::None);
    }
    const ReportResults quiet = Analyse({.crosstalkDb = -400});
    for (const ChannelFigures& f : quiet.channel)
        for (const auto& x : f.crosstalk) EXPECT_EQ(x->bound, FigureBound::Silent);
    // Noise 40 dB under anything the report states is noise all the same.
    const ReportResults faint = Analyse({.noiseDbfs = -200});
    for (const ChannelFigures& f : faint.channel) {
        EXPECT_EQ(f.noise.bound, FigureBound::None);
        for (const auto& x : f.crosstalk) EXPECT_NE(x->bound, FigureBound::Silent);
    }
}

namespace {

// `draws` spectra of a tone of mean square `power` at 5003.3 Hz in white
// noise of `noisePerBin` (mean power per bin), 1.5 s at 44.1 kHz, each
// measured as a product.
std::vector<ProductPower> Draws(double power, double noisePerBin, int draws) {
    constexpr int Rate = 44100;
    constexpr long long Length = 66150;
    constexpr double Hz = 5003.3;
    // A bin holds 2 sigma^2 / N of white noise of variance sigma^2.
    const double sigma = std::sqrt(noisePerBin * Length / 2.0);
    const double amplitude = std::sqrt(2.0 * power);
    std::mt19937_64 random(99);
    std::normal_distribution<double> normal(0.0, sigma);
    std::vector<ProductPower> out;
    std::vector<double> x(Length);
    for (int d = 0; d < draws; ++d) {
        const double phase = 0.37 * d;
        for (long long n = 0; n < Length; ++n)
            x[n] = amplitude * std::sin(2.0 * std::numbers::pi * Hz * n / Rate + phase) +
                   normal(random);
        out.push_back(MeasureProduct(MakePowerSpectrum(x, 0, Length, Rate), Hz));
    }
    return out;
}

}  // namespace

// Over many noise draws: with no product, one is stated as a number about
// once in a thousand; the bound holds a product at the noise's own level in
// at least 95 % of draws; a product 25 dB over the noise in its lobe is a
// number whose stated uncertainty covers the truth in at least 90 % of
// draws; one 60 dB over it states no uncertainty.
TEST(NoiseBounds, BoundsAndUncertaintiesHoldTheTruthAtTheirConfidence) {
    constexpr double PerBin = 1e-12;
    constexpr double LobeNoise = PerBin * (2 * ToneLobeBins + 1);
    int risen = 0;
    for (const ProductPower& p : Draws(0.0, PerBin, 300)) risen += p.rises;
    EXPECT_LE(risen, 3);

    int bounded = 0, held = 0;
    for (const ProductPower& p : Draws(LobeNoise, PerBin, 300)) {
        if (p.rises) continue;
        ++bounded;
        held += p.UpperBound() >= LobeNoise;
    }
    EXPECT_GT(bounded, 100);
    EXPECT_GE(held, 0.95 * bounded) << held << " of " << bounded;

    int stated = 0, covered = 0;
    const double clear = LobeNoise * std::pow(10.0, 2.5);
    for (const ProductPower& p : Draws(clear, PerBin, 300)) {
        ASSERT_TRUE(p.rises);
        const Measured m = PowerRatioDb(p, clear);
        ASSERT_TRUE(m.uncertaintyDb.has_value());
        ++stated;
        covered += std::abs(m.db) <= *m.uncertaintyDb;
    }
    EXPECT_GE(covered, 0.9 * stated) << covered << " of " << stated;

    const double strong = LobeNoise * 1e6;
    for (const ProductPower& p : Draws(strong, PerBin, 20)) {
        const Measured m = PowerRatioDb(p, strong);
        EXPECT_FALSE(m.uncertaintyDb.has_value());
        EXPECT_NEAR(m.db, 0.0, 0.05);
    }
}
