// Snapshots: the copy into the shown arrays, the tone-bin marking (including
// frequencies too far from every bin), and the clearing of source 1.
#include "dsp/snapshot.h"
#include "dsp/spectrum.h"

#include "dsp_fixture.h"

#include <algorithm>

using namespace tonalyx;
using namespace tonalyx::dsp;

namespace {

// Fills both sources with recognisable rows, runs the snapshot steps on them, and compares the
// shown arrays and bin axis with the live ones. Data goes from the samples and spectra rows into
// their shown counterparts; marking then overwrites one shown bin per channel with the measured
// level and puts the tone's frequency on the axis. All steps share the fixture's engine, so a mark
// on the axis lasts until the bin table is built again. Tests either take a single snapshot or go
// through Refresh, which keeps the order of table, copy, mark.
class Snapshot : public DspTest {
  protected:
    void SetUp() override {
        DspTest::SetUp();
        BuildBinTable(engine);
        for (int s = 1; s <= 2; ++s) {
            for (int k = 0; k < SpectrumRowSize; ++k) {
                // Source shows in the thousands and channel in the sign, so a row copied from the
                // wrong place cannot match: bin 5 is 1005 for source 1 left and -2005 for source 2
                // right.
                engine.spectra.left[s][k] = 1000.0f * s + k;
                engine.spectra.right[s][k] = -1000.0f * s - k;
            }
            for (int n = 0; n < SourceRowSize; ++n) {
                // The added s keeps every sample nonzero, so a copied entry differs from a shown
                // entry still at zero.
                engine.samples.left[s][n] = static_cast<int16_t>(n % 3000 + s);
                engine.samples.right[s][n] = static_cast<int16_t>(-(n % 3000) - s);
            }
            // Levels stay far below the spectra's smallest magnitude of 1000, so a marked bin
            // can't pass for a copied one.
            engine.levels.left[s] = 11.0f * s;
            engine.levels.right[s] = 22.0f * s;
        }
    }
    // Snapshot of both sources with marking after each, as the refresh does.
    void Refresh() {
        for (int s = 1; s <= 2; ++s) {
            // Rebuilding first removes the previous mark from the axis; otherwise the nearest bin
            // would be sought among altered frequencies.
            BuildBinTable(engine);
            TakeSnapshotLocked(engine, s);
            MarkToneBinsLocked(engine);
        }
    }
};

TEST_F(Snapshot, CopiesOneBlockAndBinsUpToMaxBin) {
    TakeSnapshotLocked(engine, 2);
    for (int n = 0; n < engine.format.blockFrames; ++n) {
        ASSERT_EQ(engine.samples.shownLeft[2][n], engine.samples.left[2][n]);
        ASSERT_EQ(engine.samples.shownRight[2][n], engine.samples.right[2][n]);
    }
    // The live row is nonzero here, so a copy one entry too long would show.
    EXPECT_EQ(engine.samples.shownLeft[2][engine.format.blockFrames], 0);
    for (int k = 0; k <= engine.format.maxBin; ++k) {
        ASSERT_EQ(engine.spectra.shownLeft[2][k], engine.spectra.left[2][k]);
        ASSERT_EQ(engine.spectra.shownRight[2][k], engine.spectra.right[2][k]);
    }
    EXPECT_EQ(engine.spectra.shownLeft[2][engine.format.maxBin + 1], 0.0f);
    EXPECT_EQ(engine.samples.shownLeft[1][0], 0);  // only the asked source
    EXPECT_EQ(engine.spectra.shownLeft[1][0], 0.0f);
}

struct ToneBinCase {
    float freq;
    int bin;          // -1: no bin is near enough, the channel stays unmarked
    float axisAfter;  // BinFreqLeft[bin] after marking
};

class SnapshotToneBin : public Snapshot, public testing::WithParamInterface<ToneBinCase> {};

TEST_P(SnapshotToneBin, MarksTheNearestBinOfBothSources) {
    const ToneBinCase c = GetParam();
    engine.generator.freqLeft = c.freq;
    engine.generator.freqRight = 1000.0f;
    Refresh();
    for (int k = 0; k <= engine.format.maxBin; ++k) {
        // With bin -1 this is false for every k, so the whole axis and both spectra are expected
        // unmarked.
        const bool marked = k == c.bin;
        ASSERT_EQ(engine.spectra.binFreq[1][k],
                  marked ? c.axisAfter : static_cast<float>(k * BinWidth));
        for (int s = 1; s <= 2; ++s)
            ASSERT_EQ(engine.spectra.shownLeft[s][k],
                      marked ? engine.levels.left[s] : engine.spectra.left[s][k])
                << "bin " << k << " source " << s;
    }
    // The right channel is marked at its own bin whatever happened on the left.
    EXPECT_EQ(engine.spectra.binFreq[2][93], 1000.0f);
    EXPECT_EQ(engine.spectra.shownRight[1][93], engine.levels.right[1]);
    EXPECT_EQ(engine.spectra.shownRight[2][93], engine.levels.right[2]);
}

// Halving a float is exact, so the distances to 0 and to bin 1's table value are truly equal.
const float HalfBin = static_cast<float>(BinWidth) / 2;  // equally near bins 0 and 1
// The cases bracket a strict limit of 20000 Hz to the nearest bin: -19999 is still marked at bin
// 0, in level only, while -20000 is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotToneBin,
    testing::Values(ToneBinCase{1000.0f, 93, 1000.0f},  // 1001.29 beats 990.53
                    ToneBinCase{10.0f, 1, 10.0f}, ToneBinCase{20000.0f, 1858, 20000.0f},
                    ToneBinCase{0.0f, 0, 0.0f},             // axis keeps 0 Hz
                    ToneBinCase{HalfBin, 0, HalfBin},       // tie: the lower bin
                    ToneBinCase{-19999.0f, 0, 0.0f},        // no axis change below 0 Hz
                    ToneBinCase{40004.0f, 1858, 40004.0f},  // 19999.66 Hz from bin 1858
                    ToneBinCase{40005.0f, -1, 0.0f},        // 20000.66 Hz from every bin
                    ToneBinCase{-20000.0f, -1, 0.0f}, ToneBinCase{1e9f, -1, 0.0f}));

TEST_F(Snapshot, NoMarkingUnlessTheSineIsSelected) {
    engine.generator.freqLeft = 1000.0f;
    engine.generator.freqRight = 2000.0f;
    for (bool noise : {true, false}) {
        engine.generator.waveSine = false;
        engine.generator.waveNoise = noise;
        engine.generator.wavePulse = !noise;
        Refresh();
        for (int k = 0; k <= engine.format.maxBin; ++k) {
            ASSERT_EQ(engine.spectra.binFreq[1][k], static_cast<float>(k * BinWidth));
            ASSERT_EQ(engine.spectra.binFreq[2][k], engine.spectra.binFreq[1][k]);
            ASSERT_EQ(engine.spectra.shownLeft[1][k], engine.spectra.left[1][k]);
            ASSERT_EQ(engine.spectra.shownRight[2][k], engine.spectra.right[2][k]);
        }
    }
}

TEST_F(Snapshot, ClearingZeroesSourceOneAndAllSpectraOnly) {
    // Gives the shown rows nonzero contents, so the later checks can tell that clearing left them
    // alone.
    TakeSnapshotLocked(engine, 1);
    engine.spectra.average[1][1][5] = 3.0f;
    ClearGeneratorSignal(engine);
    for (int n = 0; n < engine.format.blockFrames; ++n) {
        ASSERT_EQ(engine.samples.left[1][n], 0);
        ASSERT_EQ(engine.samples.right[1][n], 0);
    }
    EXPECT_EQ(engine.samples.left[2][7], 9);  // source 2's samples stay
    for (int s = 1; s <= 2; ++s)
        for (int k = 0; k < SpectrumRowSize; ++k) {
            ASSERT_EQ(engine.spectra.left[s][k], 0.0f);
            ASSERT_EQ(engine.spectra.right[s][k], 0.0f);
        }
    EXPECT_EQ(engine.levels.left[1], 11.0f);
    EXPECT_EQ(engine.spectra.average[1][1][5], 3.0f);
    EXPECT_EQ(engine.spectra.shownLeft[1][5],
              1005.0f);  // shown arrays wait for the next refresh
    EXPECT_EQ(engine.samples.shownLeft[1][7], 8);

    // With the sine selected, marking could write source 2's level of 22 into a shown bin and
    // break the all-zero check below.
    engine.generator.waveSine = false;
    Refresh();
    EXPECT_TRUE(std::all_of(engine.samples.shownLeft[1],
                            engine.samples.shownLeft[1] + engine.format.blockFrames,
                            [](int16_t v) { return v == 0; }));
    // Source 2 kept its samples, yet its shown spectrum is zero, because clearing wiped the live
    // spectra of both sources.
    EXPECT_TRUE(std::all_of(engine.spectra.shownLeft[2],
                            engine.spectra.shownLeft[2] + engine.format.maxBin + 1,
                            [](float v) { return v == 0.0f; }));
}

}  // namespace
