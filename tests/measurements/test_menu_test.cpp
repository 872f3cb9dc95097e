// The "Tests" menu items: the device warning in its exact text, the
// generator's waveform, and the window shown.
#include "measurement_harness.h"
#include "support/test_engine.h"

#include "core/engine.h"
#include "ui/localization_window.h"
#include "ui/sine_sweep_window.h"
#include "ui/spectrum_average_window.h"
#include "ui/test_menu.h"

using namespace tonalyx::ui;

namespace {

struct WarningCase {
    bool outputOpen;
    bool input2Open;
    const char* question;  // nullptr: no question
};

class DeviceWarningTest : public MeasurementTest,
                          public ::testing::WithParamInterface<WarningCase> {
  protected:
    void TearDown() override {
        testWindows->Sweep().hide();
        testWindows->Localization().hide();
        MeasurementTest::TearDown();
    }
};

TEST_P(DeviceWarningTest, SweepAndLocalizationAskTheSameQuestion) {
    const WarningCase& c = GetParam();
    TestEngine().devices.outputOpen = c.outputOpen;
    TestEngine().devices.inputOpen[2] = c.input2Open;
    TestEngine().devices.inputOpen[1] = true;  // input 1 plays no part
    const QStringList expected =
        c.question ? QStringList{QString::fromLatin1(c.question)} : QStringList{};

    // The user answers Yes: the window opens anyway.
    if (c.question) dialogs.answers = {true, true};
    MenuSineSweep(TestEngine(), *testWindows);
    EXPECT_EQ(dialogs.questions, expected);
    EXPECT_TRUE(testWindows->Sweep().isVisible());
    EXPECT_TRUE(TestEngine().generator.waveSine);

    dialogs.questions.clear();
    MenuLocalization(TestEngine(), *testWindows);
    EXPECT_EQ(dialogs.questions, expected);
    EXPECT_TRUE(testWindows->Localization().isVisible());
    EXPECT_TRUE(TestEngine().generator.wavePulse);
    EXPECT_FALSE(TestEngine().generator.waveSine);
    EXPECT_FALSE(TestEngine().generator.waveNoise);
    EXPECT_TRUE(TestEngine().measurements.localizationOn);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceWarningTest,
    ::testing::Values(
        WarningCase{true, true, nullptr},
        WarningCase{false, true, "Playback device is not opened!\rContinue?"},
        WarningCase{true, false, "Recording device is not opened!\rContinue?"},
        WarningCase{false, false,
                    "Playback device is not opened!\rRecording device is not opened!\rContinue?"}));

class TestMenuTest : public MeasurementTest {};

TEST_F(TestMenuTest, AnsweringNoChangesNothing) {
    {
        TestEngine().generator.waveNoise = true;
        TestEngine().generator.waveSine = false;
    }
    dialogs.answers = {false, false};
    MenuSineSweep(TestEngine(), *testWindows);
    MenuLocalization(TestEngine(), *testWindows);
    EXPECT_EQ(dialogs.questions.size(), 2);
    EXPECT_TRUE(TestEngine().generator.waveNoise);
    EXPECT_FALSE(TestEngine().generator.waveSine);
    EXPECT_FALSE(TestEngine().generator.wavePulse);
    EXPECT_FALSE(testWindows->Sweep().isVisible());
    EXPECT_FALSE(testWindows->Localization().isVisible());
    EXPECT_FALSE(TestEngine().measurements.localizationOn);
}

TEST_F(TestMenuTest, AveragingAsksNothingAndKeepsTheGenerator) {
    TestEngine().generator.waveSine = false;
    TestEngine().generator.waveNoise = true;
    MenuAveraging(*testWindows);
    EXPECT_TRUE(dialogs.questions.isEmpty());
    EXPECT_TRUE(testWindows->Average().isVisible());
    EXPECT_TRUE(TestEngine().generator.waveNoise);
    testWindows->Average().hide();
}

}  // namespace
