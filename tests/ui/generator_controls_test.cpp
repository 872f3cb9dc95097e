// The generator, display and meter controls of the main window.
#include "main_window_fixture.h"

#include "audio/playback_output.h"
#include "core/periodic_timer.h"
#include "ui/picture_box.h"
#include "support/test_engine.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

using namespace tonalyx::audio;
using namespace tonalyx::ui;

namespace {

constexpr char kFrequencyRange[] = "A frequency must lie between 0 and 22050 Hz.";

struct FrequencyBoxCase {
    const char* text;
    float frequency;      // FreqLeft afterwards
    int position;         // TrBarFr1 afterwards
    const char* message;  // "" when none
};

class FrequencyBox : public MainWindowTest,
                     public ::testing::WithParamInterface<FrequencyBoxCase> {};

TEST_P(FrequencyBox, TypedTextSetsFrequencyAndTrackbar) {
    KeepSomeBench();
    CreateWindow();
    const FrequencyBoxCase& c = GetParam();
    window->LeftFrequencyEdit->setText(c.text);
    EXPECT_FLOAT_EQ(TestEngine().generator.freqLeft, c.frequency);
    EXPECT_EQ(window->TrBarFr1->value(), c.position);
    EXPECT_FALSE(TestEngine().generator.freqEditBusy);
    // Nothing is shown while the text is being typed.
    EXPECT_TRUE(dialogs.messages.isEmpty());
    // The editing ends (Enter, then the focus change it may bring): a text
    // that is no whole number is told once and the box shows the frequency
    // in use again; a number stays as typed.
    emit window->LeftFrequencyEdit->editingFinished();
    emit window->LeftFrequencyEdit->editingFinished();
    EXPECT_FLOAT_EQ(TestEngine().generator.freqLeft, c.frequency);
    EXPECT_EQ(window->TrBarFr1->value(), c.position);
    if (*c.message) {
        EXPECT_EQ(dialogs.messages, QStringList{c.message});
    } else {
        EXPECT_TRUE(dialogs.messages.isEmpty());
    }
    const bool wholeNumber = c.frequency != 10.0f || QString(c.text) == "10";
    EXPECT_EQ(window->LeftFrequencyEdit->text(), wholeNumber ? QString(c.text) : QString("10"));
}

// Clearing the box and typing 440 key by key: no message on the way, the
// frequency follows every whole number typed and ends at 440.
TEST_F(MainWindowTest, TypingAFrequencyKeyByKey) {
    KeepSomeBench();
    CreateWindow();
    LabeledEdit* box = window->LeftFrequencyEdit;
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_FLOAT_EQ(TestEngine().generator.freqLeft, 10.0f);
    QTest::keyClick(box, Qt::Key_4);
    EXPECT_FLOAT_EQ(TestEngine().generator.freqLeft, 4.0f);
    QTest::keyClicks(box, "4x");
    EXPECT_FLOAT_EQ(TestEngine().generator.freqLeft, 44.0f);
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_0);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();
    EXPECT_FLOAT_EQ(TestEngine().generator.freqLeft, 440.0f);
    EXPECT_EQ(window->TrBarFr1->value(), 41);
}

// A box being typed in keeps its text through the refresh until the editing
// ends.
TEST_F(MainWindowTest, RefreshLeavesTheBoxBeingTypedIn) {
    KeepSomeBench();
    CreateWindow();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->LeftFrequencyEdit->setFocus();
    ASSERT_TRUE(window->LeftFrequencyEdit->hasFocus());
    window->LeftFrequencyEdit->selectAll();
    QTest::keyClick(window->LeftFrequencyEdit, Qt::Key_Backspace);
    window->RefreshDisplay();
    EXPECT_EQ(window->LeftFrequencyEdit->text(), QString());
    EXPECT_EQ(window->RightFrequencyEdit->text(), QString("20"));  // the other box follows
    window->RBtnSine->setFocus();  // leaving the box ends the editing
    EXPECT_EQ(window->LeftFrequencyEdit->text(), QString("10"));
    EXPECT_EQ(dialogs.messages, QStringList{"'' is not a valid integer value"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrequencyBox,
    ::testing::Values(
        FrequencyBoxCase{"440", 440.0f, 41, ""}, FrequencyBoxCase{"1000", 1000.0f, 61, ""},
        FrequencyBoxCase{"22050", 22050.0f, 275, ""}, FrequencyBoxCase{"0", 0.0f, 1, ""},
        // Above half the sample rate: refused, the frequency in use stays.
        FrequencyBoxCase{"22051", 10.0f, 1, kFrequencyRange},
        FrequencyBoxCase{"30000", 10.0f, 1, kFrequencyRange},
        FrequencyBoxCase{"1000000", 10.0f, 1, kFrequencyRange},
        FrequencyBoxCase{"abc", 10.0f, 1, "'abc' is not a valid integer value"},
        FrequencyBoxCase{"12.5", 10.0f, 1, "'12.5' is not a valid integer value"},
        FrequencyBoxCase{"", 10.0f, 1, "'' is not a valid integer value"},
        FrequencyBoxCase{"99999999999", 10.0f, 1, "'99999999999' is not a valid integer value"},
        FrequencyBoxCase{"-5", -5.0f, 1, "Invalid floating point operation"}));

// A refused frequency is not written into the box by the refresh, which
// shows the frequency in use again, so the box never complains of itself.
TEST_F(MainWindowTest, RefusedFrequencyThenRefreshShowsTheOneInUse) {
    CreateWindow();
    window->LeftFrequencyEdit->setText("440");
    window->LeftFrequencyEdit->setText("1000000");
    EXPECT_TRUE(dialogs.messages.isEmpty());  // told when the editing ends
    emit window->LeftFrequencyEdit->editingFinished();
    ASSERT_EQ(dialogs.messages, QStringList{kFrequencyRange});
    EXPECT_FLOAT_EQ(TestEngine().generator.freqLeft, 440.0f);
    window->RefreshDisplay();
    window->RefreshDisplay();
    EXPECT_EQ(window->LeftFrequencyEdit->text(), QString("440"));
    EXPECT_EQ(window->TrBarFr1->value(), 41);
    EXPECT_EQ(dialogs.messages.size(), 1);
}

TEST_F(MainWindowTest, TypedFrequencyThenOneTrackbarStep) {
    CreateWindow();
    window->LeftFrequencyEdit->setText("440");
    ASSERT_EQ(window->TrBarFr1->value(), 41);
    window->TrBarFr1->setValue(42);
    EXPECT_FLOAT_EQ(TestEngine().generator.freqLeft, 460.0f);
    // The refresh shows it in all four boxes and the trackbar stays.
    window->RefreshDisplay();
    EXPECT_EQ(window->LeftFrequencyEdit->text(), QString("460"));
    EXPECT_EQ(window->MeterLeftFrequency->text(), QString("460"));
    EXPECT_EQ(window->TrBarFr1->value(), 42);
    EXPECT_FLOAT_EQ(TestEngine().generator.freqLeft, 460.0f);
}

struct TrackbarFrequency {
    int position;
    float hertz;
};

class FrequencyTrackbar : public MainWindowTest,
                          public ::testing::WithParamInterface<TrackbarFrequency> {};

TEST_P(FrequencyTrackbar, QuadraticStepsOfTenHertz) {
    CreateWindow();
    window->TrBarFr2->setValue(GetParam().position == 1 ? 2 : 1);  // make the next move a change
    window->TrBarFr2->setValue(GetParam().position);
    EXPECT_FLOAT_EQ(TestEngine().generator.freqRight, GetParam().hertz);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrequencyTrackbar,
                         ::testing::Values(TrackbarFrequency{1, 0}, TrackbarFrequency{10, 20},
                                           TrackbarFrequency{100, 2640},
                                           TrackbarFrequency{138, 5030},
                                           TrackbarFrequency{200, 10570},
                                           TrackbarFrequency{274, 19850},
                                           TrackbarFrequency{275, 20000}));

TEST_F(MainWindowTest, WhiteNoiseTurnsThePlaybackVolumeDown) {
    CreateWindow();
    window->OpenOrClosePlayback();
    ASSERT_TRUE(TestEngine().devices.outputOpen);
    window->TrBarVolume->setValue(40000);
    ASSERT_EQ(GetOutputVolume(TestEngine()), 40000);
    window->RBtnWhiteNoise->setChecked(true);
    EXPECT_TRUE(TestEngine().generator.waveNoise);
    EXPECT_FALSE(TestEngine().generator.waveSine);
    EXPECT_FALSE(TestEngine().generator.wavePulse);
    EXPECT_EQ(window->TrBarVolume->value(), 0);
    EXPECT_EQ(TestEngine().devices.outputVolume, 0);
    EXPECT_EQ(GetOutputVolume(TestEngine()), 0);

    // Back to the sine: phases restart at 0 (the pump, which advances
    // them, is stopped for this check).
    StopPumpTimer(TestEngine());
    {
        std::lock_guard lock(TestEngine().lock);
        TestEngine().generator.phaseLeft = TestEngine().generator.phaseRight = 1.5f;
    }
    window->RBtnSine->setChecked(true);
    EXPECT_TRUE(TestEngine().generator.waveSine);
    EXPECT_FALSE(TestEngine().generator.waveNoise);
    EXPECT_FLOAT_EQ(TestEngine().generator.phaseLeft, 0.0f);
    EXPECT_FLOAT_EQ(TestEngine().generator.phaseRight, 0.0f);
}

TEST_F(MainWindowTest, ShortPulsesResetBothTimeScalesButNotTheThumbs) {
    CreateWindow();
    window->TBarAX1->setValue(4);
    window->TBarAX2->setValue(6);
    ASSERT_FLOAT_EQ(TestEngine().display.waveTimeScale[1], 1.0f);
    ASSERT_FLOAT_EQ(TestEngine().display.waveTimeScale[2], 0.2f);
    window->RBtnPulse->setChecked(true);
    EXPECT_TRUE(TestEngine().generator.wavePulse);
    EXPECT_FALSE(TestEngine().generator.waveSine);
    EXPECT_FLOAT_EQ(TestEngine().display.waveTimeScale[1], 10.0f);
    EXPECT_FLOAT_EQ(TestEngine().display.waveTimeScale[2], 10.0f);
    EXPECT_EQ(window->TBarAX1->value(), 4);
    EXPECT_EQ(window->TBarAX2->value(), 6);
}

struct PulseCase {
    const char* bar;
    int position;
    int32_t tonalyx::GeneratorSettings::*setting;
    int32_t samples;
    const char* readout;
    const char* text;
};

class PulseControls : public MainWindowTest, public ::testing::WithParamInterface<PulseCase> {};

TEST_P(PulseControls, SetTheSamplesAndShowMilliseconds) {
    CreateWindow();
    const PulseCase& c = GetParam();
    auto* bar = window->findChild<QSlider*>(c.bar);
    ASSERT_NE(bar, nullptr);
    bar->setValue(bar->value() == c.position ? c.position + 1 : c.position);
    bar->setValue(c.position);
    EXPECT_EQ(TestEngine().generator.*c.setting, c.samples);
    window->RefreshDisplay();
    EXPECT_EQ(window->findChild<LabeledEdit*>(c.readout)->text(), QString(c.text));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PulseControls,
    ::testing::Values(PulseCase{"TrBarTShift", 100, &tonalyx::GeneratorSettings::pulseShift, 2205,
                                "LabEditTShift", "50.00"},
                      PulseCase{"TrBarTShift", 1, &tonalyx::GeneratorSettings::pulseShift, 22,
                                "LabEditTShift", "0.50"},
                      PulseCase{"TrBarTShift", 3, &tonalyx::GeneratorSettings::pulseShift, 66,
                                "LabEditTShift", "1.50"},
                      PulseCase{"TrBarTShift", 0, &tonalyx::GeneratorSettings::pulseShift, 0,
                                "LabEditTShift", "0.00"},
                      PulseCase{"TrBarP1Width", 1, &tonalyx::GeneratorSettings::pulseWidthLeft, 1,
                                "LabEditP1Width", "0.023"},
                      PulseCase{"TrBarP1Width", 20, &tonalyx::GeneratorSettings::pulseWidthLeft, 20,
                                "LabEditP1Width", "0.454"},
                      PulseCase{"TrBarP2Width", 7, &tonalyx::GeneratorSettings::pulseWidthRight, 7,
                                "LabEditP2Width", "0.159"}));

TEST_F(MainWindowTest, ZoomTrackbarsSetTheirOwnPanelsScale) {
    CreateWindow();
    window->TBarAX1->setValue(4);
    EXPECT_FLOAT_EQ(TestEngine().display.waveTimeScale[1], 1.0f);
    EXPECT_FLOAT_EQ(TestEngine().display.waveTimeScale[2], 10.0f);
    window->TBarAY2->setValue(3);
    EXPECT_EQ(TestEngine().display.waveAmpScale[2], 5);
    EXPECT_EQ(TestEngine().display.waveAmpScale[1], 100);
    window->TBarFX2->setValue(5);
    EXPECT_EQ(TestEngine().display.specFreqSpan[2], 1);
    window->TBarFY1->setValue(1);
    EXPECT_EQ(TestEngine().display.specAmpScale[1], 1);
    EXPECT_EQ(TestEngine().display.specAmpScale[2], 100);
    // Designed ranges: the frequency span has 5 positions, the others 7.
    EXPECT_EQ(window->TBarFX1->maximum(), 5);
    EXPECT_EQ(window->TBarAY1->value(), 7);

    window->ChBoxLn2->setChecked(false);
    window->ChBoxSplit1->setChecked(true);
    EXPECT_FALSE(TestEngine().display.logSpectrum[2]);
    EXPECT_TRUE(TestEngine().display.logSpectrum[1]);
    EXPECT_TRUE(TestEngine().display.splitChannels[1]);
    window->RefreshDisplay();  // the linear spectrum of panel 2 draws
    EXPECT_EQ(window->SpectrumImage2->Picture().size(), QSize(471, 300));
}

TEST_F(MainWindowTest, DbBoxSwitchesCaptionsAndReadouts) {
    CreateWindow();
    const std::initializer_list<LabeledEdit*> readouts = {
        window->MeterInput1LeftLevel, window->MeterInput1RightLevel, window->MeterInput2LeftLevel,
        window->MeterInput2RightLevel};
    window->ChBoxDB->setChecked(false);
    EXPECT_FALSE(TestEngine().display.meterInDb);
    for (LabeledEdit* r : readouts) EXPECT_EQ(r->EditLabel()->text(), QString());
    window->RefreshDisplay();
    EXPECT_EQ(window->MeterInput2LeftLevel->text(), QString("0"));  // amplitude, no decimals

    window->ChBoxDB->setChecked(true);
    EXPECT_TRUE(TestEngine().display.meterInDb);
    for (LabeledEdit* r : readouts) EXPECT_EQ(r->EditLabel()->text(), QString("dB"));
    window->RefreshDisplay();
    EXPECT_EQ(window->MeterInput2LeftLevel->text(), QString("-120.0"));
}

TEST_F(MainWindowTest, ColourMenuTogglesSchemeAndCheckMark) {
    CreateWindow();
    ASSERT_EQ(TestEngine().display.colorScheme, 1);
    ASSERT_TRUE(window->menuColor1->isChecked());
    EXPECT_EQ(TestEngine().display.plotBackground, 0x3C0000u);
    window->menuColor1->trigger();
    EXPECT_EQ(TestEngine().display.colorScheme, 2);
    EXPECT_FALSE(window->menuColor1->isChecked());
    EXPECT_EQ(TestEngine().display.plotBackground, 0xF0F0F0u);
    window->RefreshDisplay();
    EXPECT_EQ(window->WaveformImage1->Picture().pixel(27, 18) & 0xFFFFFFu, 0xF0F0F0u);
    window->menuColor1->trigger();
    EXPECT_EQ(TestEngine().display.colorScheme, 1);
    EXPECT_TRUE(window->menuColor1->isChecked());
    EXPECT_EQ(TestEngine().display.plotBackground, 0x3C0000u);
}

}  // namespace

// The vertical zoom trackbars have their first position at the top; the
// arrow keys move the thumb the way they point.
TEST_F(MainWindowTest, VerticalZoomThumbMovesWithItsKeys) {
    CreateWindow();
    window->show();
    for (QSlider* bar : {window->TBarAY1, window->TBarFY2}) {
        const auto thumbTop = [bar] {
            QStyleOptionSlider option;
            option.initFrom(bar);
            option.orientation = bar->orientation();
            option.minimum = bar->minimum();
            option.maximum = bar->maximum();
            option.sliderPosition = bar->sliderPosition();
            option.sliderValue = bar->value();
            // As QSlider itself sets it: a vertical slider is drawn upside down
            // (minimum at the bottom) unless its appearance is inverted.
            option.upsideDown = !bar->invertedAppearance();
            return bar->style()
                ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, bar)
                .top();
        };
        ASSERT_EQ(bar->value(), 7);
        const int startTop = thumbTop();
        QTest::keyClick(bar, Qt::Key_Up);
        EXPECT_EQ(bar->value(), 6);
        EXPECT_LT(thumbTop(), startTop);
        QTest::keyClick(bar, Qt::Key_Down);
        EXPECT_EQ(bar->value(), 7);
        EXPECT_EQ(thumbTop(), startTop);
    }
    // The handler ran with the position the key gave.
    QTest::keyClick(window->TBarAY1, Qt::Key_Home);
    EXPECT_EQ(window->TBarAY1->value(), 1);
}
