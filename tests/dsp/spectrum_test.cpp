// Spectrum analyser: the values the analyser is known to give, a comparison
// with a plain DFT, the bins it must leave alone, the running average and the
// bin table.
#include "dsp/spectrum.h"
#include "dsp/generator.h"

#include "dsp_fixture.h"

#include <algorithm>
#include <array>
#include <vector>

using namespace tonalyx;
using namespace tonalyx::dsp;

namespace {

using Spectrum = DspTest;
constexpr double Pi = std::numbers::pi;

// Magnitudes 2|X[k]|/4096 of entries 1..4096 of `row`, bins 0..MaxBin, by a
// plain DFT in long double with the exact pi.
std::vector<double> PlainDft(const Engine& engine, const int16_t* row) {
    std::array<long double, FftSize> cosTable, sinTable;
    for (int j = 0; j < FftSize; ++j) {
        cosTable[j] = std::cos(2.0L * std::numbers::pi_v<long double> * j / FftSize);
        sinTable[j] = std::sin(2.0L * std::numbers::pi_v<long double> * j / FftSize);
    }
    std::vector<double> mag(engine.format.maxBin + 1);
    for (int k = 0; k <= engine.format.maxBin; ++k) {
        long double re = 0, im = 0;
        for (int m = 0; m < FftSize; ++m) {
            const int j = static_cast<int>((static_cast<long>(k) * m) % FftSize);
            re += row[m + 1] * cosTable[j];
            im -= row[m + 1] * sinTable[j];
        }
        mag[k] = static_cast<double>(2.0L * std::sqrt(re * re + im * im) / FftSize);
    }
    return mag;
}

TEST_F(Spectrum, ConstantBlockReadsTwiceItsValueInBinZeroOnly) {
    FillSource(engine, 1, [](int) { return 1000.0; });
    AnalyseSpectrumLocked(engine, 1);
    EXPECT_FLOAT_EQ(engine.spectra.left[1][0], 2000.0f);
    EXPECT_FLOAT_EQ(engine.spectra.right[1][0], 2000.0f);
    for (int k = 1; k <= engine.format.maxBin; ++k)
        ASSERT_NEAR(engine.spectra.left[1][k], 0.0, 1e-3) << "bin " << k;
}

// Only entries 1..4096 enter the transform: an impulse at entry 1 is flat,
// one at entry 0 (or past 4096) is not seen at all.
TEST_F(Spectrum, ImpulseAtEntryOneIsFlatAndEntryZeroIsIgnored) {
    engine.samples.left[1][1] = 32767;
    engine.samples.right[1][0] = 32767;
    engine.samples.right[1][4097] = 32767;
    AnalyseSpectrumLocked(engine, 1);
    for (int k = 0; k <= engine.format.maxBin; ++k) {
        ASSERT_NEAR(engine.spectra.left[1][k], 15.9995, 1e-3) << "bin " << k;
        ASSERT_EQ(engine.spectra.right[1][k], 0.0f) << "bin " << k;
    }
}

struct ToneCase {
    double periods, amplitude;  // over entries 1..4096
    int bin;
    double low, high;  // expected range of that bin
};

class SpectrumTone : public DspTestP<ToneCase> {};

TEST_P(SpectrumTone, CosineOverTheWindowReadsItsAmplitude) {
    const ToneCase c = GetParam();
    FillSource(engine, 2, [&](int m) {
        return c.amplitude * std::cos(2 * Pi * c.periods * (m - 1) / FftSize);
    });
    AnalyseSpectrumLocked(engine, 2);
    EXPECT_GE(engine.spectra.left[2][c.bin], c.low);
    EXPECT_LE(engine.spectra.left[2][c.bin], c.high);
    EXPECT_EQ(engine.spectra.right[2][c.bin], engine.spectra.left[2][c.bin]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpectrumTone,
    testing::Values(ToneCase{100, 16384, 100, 16383.9, 16384.1},
                    ToneCase{100, 16384, 99, 0, 0.05},  // on a bin: no leakage
                    ToneCase{100, 16384, 101, 0, 0.05},
                    ToneCase{100.5, 16384, 100, 10400, 10460},  // midway: both neighbours
                    ToneCase{100.5, 16384, 101, 10400, 10460},
                    ToneCase{1, 32767, 1, 32766.5, 32767.5},  // full scale reads 32767
                    ToneCase{1000, 32767, 1000, 32766.5, 32767.5},
                    ToneCase{1858, 32767, 1858, 32766.5, 32767.5}));

TEST_F(Spectrum, GeneratorSineAtOneKilohertz) {
    engine.generator.freqLeft = engine.generator.freqRight = 1000.0f;
    GenerateBlockLocked(engine, 0);
    AnalyseSpectrumLocked(engine, 1);
    EXPECT_NEAR(engine.spectra.left[1][93], 32011, 1.0);
    EXPECT_NEAR(engine.spectra.left[1][92], 4353, 1.0);
    EXPECT_NEAR(engine.spectra.left[1][94], 3449, 1.0);
}

// The transform uses 3.1416 for pi in its twiddle steps and single-float
// butterflies. Against the exact DFT this leaves, for a block of full-scale
// noise, about 0.01 sample units in the worst bin; the bound here is 0.1
// sample units (-110 dB re full scale), ten times that.
TEST_F(Spectrum, AgreesWithAPlainDft) {
    engine.generator.waveSine = false;
    engine.generator.waveNoise = true;
    SeedNoise(engine, 42);
    GenerateBlockLocked(engine, 0);
    engine.samples.right[1][300] = 30000;  // make the channels differ in shape too
    AnalyseSpectrumLocked(engine, 1);
    const std::vector<double> left = PlainDft(engine, engine.samples.left[1]);
    const std::vector<double> right = PlainDft(engine, engine.samples.right[1]);
    double worst = 0;
    for (int k = 0; k <= engine.format.maxBin; ++k) {
        worst = std::max(worst, std::fabs(engine.spectra.left[1][k] - left[k]));
        worst = std::max(worst, std::fabs(engine.spectra.right[1][k] - right[k]));
    }
    EXPECT_LT(worst, 0.1);
    EXPECT_GT(worst, 0.0);  // the 3.1416 twiddle is in use, not an exact transform
}

// A block equal to the source's previous one reuses that block's bins. After
// cleared rows, a lower MaxBin or a block in between, the bins are still those
// a fresh transform gives (source 2, after another block, is the reference).
TEST_F(Spectrum, RepeatedBlocksGiveTheBinsOfAFreshTransform) {
    enum class Before { Nothing, ClearRows, LowerMaxBin, OtherBlock };
    const Before steps[] = {Before::Nothing,     Before::Nothing, Before::ClearRows,
                            Before::LowerMaxBin, Before::Nothing, Before::OtherBlock};
    auto steady = [](int m) { return 20000.0 * std::sin(2 * Pi * 1000 * m / 44100); };
    auto other = [](int m) { return 9000.0 * std::sin(2 * Pi * 300 * m / 44100 + 1); };
    int step = 0;
    for (const Before before : steps) {
        SCOPED_TRACE(step++);
        if (before == Before::OtherBlock) {
            FillSource(engine, 1, other);
            AnalyseSpectrumLocked(engine, 1);
        }
        FillSource(engine, 1, steady);
        if (before == Before::ClearRows) {
            std::fill(std::begin(engine.spectra.left[1]), std::end(engine.spectra.left[1]), 0.0f);
            std::fill(std::begin(engine.spectra.right[1]), std::end(engine.spectra.right[1]), 0.0f);
        }
        if (before == Before::LowerMaxBin) engine.format.maxBin = 1000;
        AnalyseSpectrumLocked(engine, 1);

        FillSource(engine, 2, other);
        AnalyseSpectrumLocked(engine, 2);
        FillSource(engine, 2, steady);
        AnalyseSpectrumLocked(engine, 2);
        EXPECT_GT(engine.spectra.left[1][93], 10000.0f);
        for (int k = 0; k <= engine.format.maxBin; ++k) {
            ASSERT_EQ(engine.spectra.left[1][k], engine.spectra.left[2][k]) << "bin " << k;
            ASSERT_EQ(engine.spectra.right[1][k], engine.spectra.right[2][k]) << "bin " << k;
        }
    }
}

TEST_F(Spectrum, BinsAboveMaxBinStayZero) {
    engine.generator.waveSine = false;
    engine.generator.waveNoise = true;
    GenerateBlockLocked(engine, 0);
    FillSource(engine, 2,
               [](int m) { return 30000.0 * std::cos(2 * Pi * 1900.5 * (m - 1) / FftSize); });
    AnalyseSpectrumLocked(engine, 1);
    AnalyseSpectrumLocked(engine, 2);
    for (int s = 1; s <= 2; ++s) {
        EXPECT_GT(engine.spectra.left[s][engine.format.maxBin], 0.0f);
        for (int k = engine.format.maxBin + 1; k < SpectrumRowSize; ++k) {
            ASSERT_EQ(engine.spectra.left[s][k], 0.0f);
            ASSERT_EQ(engine.spectra.right[s][k], 0.0f);
        }
    }
}

TEST_F(Spectrum, NoAveragingWhileStopped) {
    FillSource(engine, 1, [](int) { return 500.0; });
    engine.spectra.averageCount = 3;
    engine.spectra.average[1][1][0] = 7.0f;
    AnalyseSpectrumLocked(engine, 1);
    EXPECT_EQ(engine.spectra.averageCount, 3u);
    EXPECT_EQ(engine.spectra.average[1][1][0], 7.0f);
}

TEST_F(Spectrum, AverageOfOneSourceIsTheMeanOfItsBlocks) {
    engine.measurements.averageRunning = true;
    const double amplitudes[] = {1000, 3000, 2000, 6000};
    double sumLeft50 = 0, sumRight49 = 0;
    for (double a : amplitudes) {
        FillSource(engine, 1,
                   [&](int m) { return a * std::cos(2 * Pi * 50.3 * (m - 1) / FftSize); });
        AnalyseSpectrumLocked(engine, 1);
        sumLeft50 += engine.spectra.left[1][50];
        sumRight49 += engine.spectra.right[1][49];
    }
    EXPECT_EQ(engine.spectra.averageCount, 4u);
    EXPECT_NEAR(engine.spectra.average[1][1][50], sumLeft50 / 4, 1e-3);
    EXPECT_NEAR(engine.spectra.average[1][2][49], sumRight49 / 4, 1e-3);
    EXPECT_GT(sumRight49, 1000.0);                      // leakage: the mean of a neighbour bin, too
    EXPECT_EQ(engine.spectra.average[2][1][50], 0.0f);  // the other source is untouched
}

TEST_F(Spectrum, AverageOfAConstantSpectrumEqualsIt) {
    engine.measurements.averageRunning = true;
    FillSource(engine, 2, [](int m) { return 12345.0 * std::sin(2 * Pi * 333.3 * m / FftSize); });
    AnalyseSpectrumLocked(engine, 2);
    const std::vector<float> once(engine.spectra.left[2],
                                  engine.spectra.left[2] + engine.format.maxBin + 1);
    for (int n = 0; n < 9; ++n) AnalyseSpectrumLocked(engine, 2);
    EXPECT_EQ(engine.spectra.averageCount, 10u);
    for (int k = 0; k <= engine.format.maxBin; ++k)
        ASSERT_NEAR(engine.spectra.average[2][1][k], once[k], 1e-3 * (1 + once[k])) << "bin " << k;
}

// The shown count advances for each analysed block of either source, but
// each source's mean is the mean of its own blocks.
TEST_F(Spectrum, EachSourceAveragesItsOwnBlocksUnderTheSharedCount) {
    engine.measurements.averageRunning = true;
    FillSource(engine, 1, [](int) { return 1000.0; });  // bin 0 reads 2000
    FillSource(engine, 2, [](int) { return 3000.0; });  // bin 0 reads 6000
    AnalyseSpectrumLocked(engine, 1);
    AnalyseSpectrumLocked(engine, 2);
    AnalyseSpectrumLocked(engine, 1);
    EXPECT_EQ(engine.spectra.averageCount, 3u);
    EXPECT_NEAR(engine.spectra.average[2][1][0], 6000.0, 1e-3);
    EXPECT_NEAR(engine.spectra.average[1][1][0], 2000.0, 1e-3);
}

// Two sources fed the same changing signal, analysed in turn as the pump
// does, have the same means after every block, whichever source comes first.
TEST_F(Spectrum, TwoSourcesWithTheSameSignalHaveEqualMeans) {
    engine.measurements.averageRunning = true;
    for (int block = 1; block <= 40; ++block) {
        const double amplitude = 1000.0 + 700.0 * (block % 7);
        const double periods = 93.0 + 0.37 * (block % 5);
        for (int s = 1; s <= 2; ++s) {
            FillSource(engine, s,
                       [&](int m) { return amplitude * std::sin(2 * Pi * periods * m / FftSize); });
            AnalyseSpectrumLocked(engine, s);
        }
        ASSERT_EQ(engine.spectra.averageCount, 2u * block);
        for (int c = 1; c <= 2; ++c)
            for (int k : {0, 50, 92, 93, 94, 95, 1000, 1858})
                ASSERT_NEAR(engine.spectra.average[2][c][k] / engine.spectra.average[1][c][k], 1.0,
                            1e-6)
                    << "block " << block << ", channel " << c << ", bin " << k;
    }
}

TEST_F(Spectrum, BinTableHoldsSingleFloatMultiplesOfTheBinWidth) {
    engine.spectra.binFreq[1][engine.format.maxBin + 1] =
        engine.spectra.binFreq[2][engine.format.maxBin + 1] = -1.0f;
    BuildBinTable(engine);
    EXPECT_EQ(engine.spectra.binFreq[1][1858], static_cast<float>(1858 * 10.7666));
    EXPECT_NEAR(engine.spectra.binFreq[1][1858], 20004.34, 0.005);
    EXPECT_NEAR(engine.spectra.binFreq[1][93], 1001.29, 0.005);
    EXPECT_NEAR(engine.spectra.binFreq[1][92], 990.53, 0.005);
    EXPECT_EQ(engine.spectra.binFreq[1][0], 0.0f);
    for (int k = 0; k <= engine.format.maxBin; ++k) {
        ASSERT_EQ(engine.spectra.binFreq[1][k], static_cast<float>(k * 10.7666));
        ASSERT_EQ(engine.spectra.binFreq[2][k], engine.spectra.binFreq[1][k]);
    }
    EXPECT_EQ(engine.spectra.binFreq[1][engine.format.maxBin + 1],
              -1.0f);                         // bins past MaxBin are not the table's
    engine.spectra.binFreq[2][93] = 1000.0f;  // a marked bin is restored
    BuildBinTable(engine);
    EXPECT_EQ(engine.spectra.binFreq[2][93], static_cast<float>(93 * 10.7666));
}

}  // namespace

namespace {

// A full-scale sine whose frequency lies `binsFromGrid` bins above bin 200,
// on entries 1..4096 (the entries the transform takes).
void FullScaleSineNearBin200(Engine& engine, double binsFromGrid) {
    const double cycles = 200.0 + binsFromGrid;
    FillSource(engine, 1, [cycles](int m) {
        return 32767.0 * std::sin(2.0 * std::numbers::pi * cycles * (m - 1) / FftSize + 0.3);
    });
}

double DbRelativeToFullScale(float magnitude) {
    return 20.0 * std::log10(std::max(magnitude, 1e-9f) / 32767.0);
}

struct WindowCase {
    AnalysisWindow window;
    double worstScallopDb;  // lowest reading of a tone midway between bins
};

class SpectrumWindows : public DspTestP<WindowCase> {};

// With each window a full-scale sine on a bin reads full scale (0 dBFS): the
// window's coherent gain is divided out. Midway between two bins it reads no
// lower than the window's scalloping loss.
TEST_P(SpectrumWindows, FullScaleSineReadsZeroDbfs) {
    engine.display.spectrumWindow = GetParam().window;
    FullScaleSineNearBin200(engine, 0.0);
    AnalyseSpectrumLocked(engine, 1);
    EXPECT_NEAR(DbRelativeToFullScale(engine.spectra.left[1][200]), 0.0, 0.01);
    FullScaleSineNearBin200(engine, 0.5);
    AnalyseSpectrumLocked(engine, 1);
    const double peak =
        DbRelativeToFullScale(std::max(engine.spectra.left[1][200], engine.spectra.left[1][201]));
    EXPECT_LE(peak, 0.01);
    EXPECT_GE(peak, GetParam().worstScallopDb);
}

INSTANTIATE_TEST_SUITE_P(Windows, SpectrumWindows,
                         ::testing::Values(WindowCase{AnalysisWindow::Rectangular, -3.93},
                                           WindowCase{AnalysisWindow::Hann, -1.43},
                                           WindowCase{AnalysisWindow::BlackmanHarris, -0.84}));

// Blackman-Harris: a full-scale tone between two bins (where the rectangular
// window leaks most) has its skirt at least 90 dB down 20 bins away and
// beyond; without a window the same skirt stands 40 dB higher.
TEST_F(Spectrum, BlackmanHarrisSkirtIsNinetyDecibelsDownTwentyBinsAway) {
    FullScaleSineNearBin200(engine, 0.5);
    engine.display.spectrumWindow = AnalysisWindow::BlackmanHarris;
    AnalyseSpectrumLocked(engine, 1);
    for (int k : {180, 170, 150, 100, 221, 230, 250, 400})
        EXPECT_LT(DbRelativeToFullScale(engine.spectra.left[1][k]), -90.0) << "bin " << k;
    const float blackmanHarris = engine.spectra.left[1][221];

    engine.display.spectrumWindow = AnalysisWindow::Rectangular;
    AnalyseSpectrumLocked(engine, 1);
    EXPECT_GT(DbRelativeToFullScale(engine.spectra.left[1][221]),
              DbRelativeToFullScale(blackmanHarris) + 40.0);
}

// The running average takes the windowed spectra like the live ones.
TEST_F(Spectrum, AveragedSpectrumUsesTheWindowToo) {
    engine.display.spectrumWindow = AnalysisWindow::Hann;
    FullScaleSineNearBin200(engine, 0.0);
    engine.measurements.averageRunning = true;
    AnalyseSpectrumLocked(engine, 1);
    AnalyseSpectrumLocked(engine, 1);
    EXPECT_NEAR(engine.spectra.average[1][1][200], 32767.0f, 5.0f);
    // Hann leaks into the next bin by exactly half (-6 dB).
    EXPECT_NEAR(engine.spectra.average[1][1][201], 32767.0f / 2, 20.0f);
}

}  // namespace
