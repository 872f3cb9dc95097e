// Plots redraw only what changed: after each change of data or settings, the
// refresh that reuses the kept fixed part gives the pixels of a drawing from
// scratch, and an unchanged plot is left alone.
#include "plots/plot_cache.h"
#include "plots/linear_spectrum_plot.h"
#include "plots/log_spectrum_plot.h"
#include "plots/waveform_plot.h"
#include "support/test_engine.h"
#include "plots/panel_plots.h"

#include "plot_test_support.h"

#include <cmath>
#include <functional>
#include <numbers>

using namespace tonalyx;
using namespace tonalyx::plots;

namespace {

// Fills a panel's sample and spectrum rows from one frequency and one amplitude. The spectra are
// simple formulas, not a transform of the samples, because the tests compare two drawings of the
// same data and need only distinct, repeatable shapes.
void FillPanel(int panel, double freq, double amplitude) {
    for (int k = 0; k < SourceRowSize; ++k) {
        const double t = k / 44100.0;
        // The cast drops the fraction, and amplitude must stay within 32767 to fit a sample; the
        // largest used here is 20000.
        TestEngine().samples.shownLeft[panel][k] =
            static_cast<int16_t>(amplitude * std::sin(2 * std::numbers::pi * freq * t));
        // The right channel runs at twice freq and starts at its crest, so the two traces differ:
        // freq 1000 gives a 1000 Hz sine and a 2000 Hz cosine.
        TestEngine().samples.shownRight[panel][k] =
            static_cast<int16_t>(amplitude * std::cos(2 * std::numbers::pi * freq * 2 * t));
    }
    for (int k = 0; k < SpectrumRowSize; ++k) {
        // The peak sits at bin freq / 10 and falls off to both sides: freq 1000 and amplitude
        // 16000 give 16000 at bin 100 and 8000 at bins 99 and 101.
        TestEngine().spectra.shownLeft[panel][k] =
            static_cast<float>(amplitude / (1.0 + std::abs(k - freq / 10)));
        TestEngine().spectra.shownRight[panel][k] = static_cast<float>(amplitude / (1.0 + k));
    }
}

// Draws both plots of both panels the way a refresh does, then again from
// scratch, and compares.
void ExpectSameAsFromScratch() {
    // Indexed by panel, then 0 for the waveform and 1 for the spectrum; row 0 stays empty because
    // panels count from 1.
    QImage kept[3][2];
    for (int panel = 1; panel <= 2; ++panel) {
        // The results of this pass are not checked, since a change to one panel may leave the
        // other's plots unchanged, and those draws return false.
        DrawWaveform(TestEngine(), panel);
        TestEngine().display.logSpectrum[panel] ? DrawLogSpectrum(TestEngine(), panel)
                                                : DrawLinearSpectrum(TestEngine(), panel);
        kept[panel][0] = tonalyx::plots::Panels(TestEngine()).waveBitmap[panel].copy();
        kept[panel][1] = tonalyx::plots::Panels(TestEngine()).specBitmap[panel].copy();
    }
    // Without this the second pass could reuse the kept fixed part and would compare the cache
    // with itself.
    ForgetPlotCaches(TestEngine());
    for (int panel = 1; panel <= 2; ++panel) {
        // Wiping the first pass's pixels makes any spot that the fresh drawing fails to paint show
        // up as a difference.
        tonalyx::plots::Panels(TestEngine()).waveBitmap[panel].fill(Qt::white);
        tonalyx::plots::Panels(TestEngine()).specBitmap[panel].fill(Qt::white);
        EXPECT_TRUE(DrawWaveform(TestEngine(), panel));
        EXPECT_TRUE(TestEngine().display.logSpectrum[panel]
                        ? DrawLogSpectrum(TestEngine(), panel)
                        : DrawLinearSpectrum(TestEngine(), panel));
        EXPECT_TRUE(kept[panel][0] == tonalyx::plots::Panels(TestEngine()).waveBitmap[panel])
            << "waveform of panel " << panel;
        EXPECT_TRUE(kept[panel][1] == tonalyx::plots::Panels(TestEngine()).specBitmap[panel])
            << "spectrum of panel " << panel;
    }
}

TEST(PlotCache, EveryChangeShowsAsIfDrawnFromScratch) {
    PreparePlotState(1);
    FillPanel(1, 1000, 16000);
    FillPanel(2, 300, 9000);
    ExpectSameAsFromScratch();

    // The changes add up, so order matters: the blink step needs the recording started before it,
    // and the two span steps need the linear spectrum chosen before them.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"new data", [] { FillPanel(1, 2000, 20000); }},
        {"amplitude scale", [] { TestEngine().display.waveAmpScale[1] = 20; }},
        {"split channels", [] { TestEngine().display.splitChannels[2] = true; }},
        {"time scale", [] { TestEngine().display.waveTimeScale[2] = 0.5f; }},
        {"source name", [] { TestEngine().devices.sourceName[2] = QStringLiteral("Line In"); }},
        {"generator off", [] { TestEngine().generator.on = false; }},
        {"generator on", [] { TestEngine().generator.on = true; }},
        {"tone frequency", [] { TestEngine().generator.freqLeft = 1234; }},
        {"pulses",
         [] { TestEngine().generator.waveSine = false, TestEngine().generator.wavePulse = true; }},
        {"colour scheme",
         [] { TestEngine().display.colorScheme = 2, ApplyColorScheme(TestEngine()); }},
        {"recording mark",
         [] {
             TestEngine().recorder.recording = TestEngine().display.recBlink =
                 TestEngine().recorder.fromInput2 = true;
         }},
        {"mark blinks off", [] { TestEngine().display.recBlink = false; }},
        {"linear spectrum", [] { TestEngine().display.logSpectrum[1] = false; }},
        {"frequency span", [] { TestEngine().display.specFreqSpan[1] = 5; }},
        {"amplitude span", [] { TestEngine().display.specAmpScale[1] = 50; }},
        {"back to log", [] { TestEngine().display.logSpectrum[1] = true; }},
        {"highest bin", [] { TestEngine().format.maxBin = 900; }},
        {"tone bin marked",
         [] {
             TestEngine().spectra.binFreq[1][93] = 1000.0f,
             TestEngine().spectra.shownLeft[2][93] = 30000;
         }},
        {"one sample", [] { TestEngine().samples.shownRight[2][10] ^= 0x100; }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        // The scratch pass of the previous call left the caches filled with the state before this
        // change, so the first pass here is a true refresh.
        ExpectSameAsFromScratch();
    }
}

TEST(PlotCache, UnchangedPlotIsLeftAloneUntilTheBitmapIsWritten) {
    PreparePlotState(1);
    FillPanel(1, 1000, 16000);
    ASSERT_TRUE(DrawWaveform(TestEngine(), 1));
    ASSERT_TRUE(DrawLogSpectrum(TestEngine(), 1));
    const QImage wave = tonalyx::plots::Panels(TestEngine()).waveBitmap[1].copy();
    // False means nothing was drawn; the comparison below confirms that the pixels stayed too.
    EXPECT_FALSE(DrawWaveform(TestEngine(), 1));
    EXPECT_FALSE(DrawLogSpectrum(TestEngine(), 1));
    EXPECT_TRUE(tonalyx::plots::Panels(TestEngine()).waveBitmap[1] == wave);

    // Something else wrote into the bitmap: the plot is drawn again.
    tonalyx::plots::Panels(TestEngine()).waveBitmap[1].fill(Qt::black);
    EXPECT_TRUE(DrawWaveform(TestEngine(), 1));
    EXPECT_TRUE(tonalyx::plots::Panels(TestEngine()).waveBitmap[1] == wave);
    // A linear plot drawn in between leaves the log plot to be drawn again.
    TestEngine().display.logSpectrum[1] = false;
    // Both spectrum kinds share specBitmap, so each one drawn replaces the other.
    EXPECT_TRUE(DrawLinearSpectrum(TestEngine(), 1));
    EXPECT_TRUE(DrawLogSpectrum(TestEngine(), 1));
    EXPECT_FALSE(DrawLogSpectrum(TestEngine(), 1));
}

}  // namespace
