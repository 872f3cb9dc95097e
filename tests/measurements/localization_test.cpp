// The localization procedures and window: pulse search on fixtures, the fold
// of the spacing, the position, and the speed-of-sound field.
#include "measurement_harness.h"
#include "support/test_engine.h"

#include "core/number_format.h"
#include "core/engine.h"
#include "measurements/localization.h"
#include "ui/localization_window.h"
#include "ui/test_windows.h"
#include "ui/test_menu.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstring>

using namespace tonalyx::measurements;

namespace {

// ---- spacing, fold and position ----------------------------------------------

struct SpacingCase {
    int distance;            // |L - R| in samples
    float delay;             // PulseDelay after the fold
    const char* shownDelay;  // EditPulseDelay: 20 - PulseDelay
    const char* position;    // LabEditXi at 340 m/s
};

class PulseSpacingTest : public MeasurementTest,
                         public ::testing::WithParamInterface<SpacingCase> {};

TEST_P(PulseSpacingTest, DelayAndPositionFollowTheFold) {
    const SpacingCase& c = GetParam();
    TestEngine().measurements.pulseDelay =
        FoldedPulseDelay(c.distance, TestEngine().format.msPerSample);
    EXPECT_NEAR(TestEngine().measurements.pulseDelay, c.delay, 2e-5);
    EXPECT_EQ(FoldedPulseDelay(-c.distance, TestEngine().format.msPerSample),
              TestEngine().measurements.pulseDelay);
    testWindows->Localization().ShowPulseDelay();
    testWindows->Localization().ShowMicrophonePosition();
    EXPECT_EQ(testWindows->Localization().EditPulseDelay->text(),
              QString::fromLatin1(c.shownDelay));
    EXPECT_EQ(testWindows->Localization().LabEditXi->text(), QString::fromLatin1(c.position));
}

INSTANTIATE_TEST_SUITE_P(Distances, PulseSpacingTest,
                         ::testing::Values(SpacingCase{882, 19.99997f, "0.00", "0"},
                                           SpacingCase{838, 19.00224f, "1.00", "17"},
                                           SpacingCase{926, 20.99770f, "-1.00", "-17"},
                                           SpacingCase{3969, 10.00015f, "10.00", "170"},
                                           SpacingCase{1323, 29.99995f, "-10.00", "-170"},
                                           SpacingCase{441, 90.00002f, "-70.00", "-1190"},
                                           SpacingCase{0, 100.0f, "-80.00", "-1360"}));

TEST_F(MeasurementTest, PositionFollowsTheSpeedOfSound) {
    TestEngine().measurements.pulseDelay = FoldedPulseDelay(838, TestEngine().format.msPerSample);
    for (const auto& [speed, shown] : {std::pair{343.0f, "17"}, std::pair{300.0f, "15"}}) {
        TestEngine().measurements.soundSpeed = speed;
        testWindows->Localization().ShowMicrophonePosition();
        EXPECT_EQ(testWindows->Localization().LabEditXi->text(), QString::fromLatin1(shown))
            << speed;
    }
    TestEngine().measurements.soundSpeed = 343.0f;
    testWindows->LocalizationMeasurement().UpdateMicPosition();
    EXPECT_NEAR(testWindows->LocalizationMeasurement().MicPosition(), 17.11f, 0.01f);
}

// ---- pulse search on fixtures --------------------------------------------------

class PulseSearchTest : public MeasurementTest {
  protected:
    void SetUp() override {
        MeasurementTest::SetUp();
        std::memset(TestEngine().samples.left[2], 0, sizeof TestEngine().samples.left[2]);
        std::memset(TestEngine().samples.right[2], 0, sizeof TestEngine().samples.right[2]);
    }
};

TEST_F(PulseSearchTest, SilentBlockGivesTheFullPeriod) {
    MeasurePulseDelay(TestEngine());
    EXPECT_EQ(TestEngine().measurements.pulseDelay, 100.0f);
}

TEST_F(PulseSearchTest, RightSearchSkipsTheRegionAroundTheLeftPeak) {
    TestEngine().samples.left[2][1000] = 20000;
    TestEngine().samples.right[2][1000] = 30000;  // the left pulse heard on the right: skipped
    TestEngine().samples.right[2][1440] = 29000;  // still within 440 of it: skipped
    TestEngine().samples.right[2][1882] = 16000;  // the right pulse
    MeasurePulseDelay(TestEngine());
    EXPECT_NEAR(TestEngine().measurements.pulseDelay, 19.99997f, 1e-5f);

    TestEngine().samples.right[2][1441] = 17000;  // 441 away lies in the searched range
    MeasurePulseDelay(TestEngine());
    EXPECT_NEAR(TestEngine().measurements.pulseDelay,
                FoldedPulseDelay(441, TestEngine().format.msPerSample), 1e-6f);
}

TEST_F(PulseSearchTest, FirstIndexOfTheLargestMagnitudeWinsOnBothChannels) {
    TestEngine().samples.left[2][500] = -20000;  // magnitude counts, not sign
    TestEngine().samples.left[2][800] = 20000;
    TestEngine().samples.right[2][1382] = 9000;
    TestEngine().samples.right[2][2000] = -9000;
    MeasurePulseDelay(TestEngine());
    EXPECT_NEAR(TestEngine().measurements.pulseDelay,
                FoldedPulseDelay(882, TestEngine().format.msPerSample), 1e-6f);
}

TEST_F(PulseSearchTest, FirstAndLastIndexAreAlwaysSearched) {
    // L = 200: the first range is index 0 alone.
    TestEngine().samples.left[2][200] = 20000;
    TestEngine().samples.right[2][0] = 5000;
    MeasurePulseDelay(TestEngine());
    EXPECT_NEAR(TestEngine().measurements.pulseDelay,
                FoldedPulseDelay(200, TestEngine().format.msPerSample), 1e-6f);

    // L = 4300: the second range is index 4409 alone.
    std::memset(TestEngine().samples.right[2], 0, sizeof TestEngine().samples.right[2]);
    TestEngine().samples.left[2][200] = 0;
    TestEngine().samples.left[2][4300] = 20000;
    TestEngine().samples.right[2][4409] = 5000;
    TestEngine().samples.right[2][4000] = 4000;  // inside the skipped region
    MeasurePulseDelay(TestEngine());
    EXPECT_NEAR(TestEngine().measurements.pulseDelay,
                FoldedPulseDelay(109, TestEngine().format.msPerSample), 1e-6f);
}

TEST_F(PulseSearchTest, RefreshStepMeasuresOnlyWhileTheWindowIsShown) {
    TestEngine().samples.left[2][100] = 20000;
    TestEngine().samples.right[2][982] = 20000;
    TestEngine().measurements.pulseDelay = 55.0f;
    testWindows->RefreshSteps();
    EXPECT_EQ(TestEngine().measurements.pulseDelay, 55.0f);
    testWindows->Localization().show();
    EXPECT_TRUE(TestEngine().measurements.localizationOn);
    EXPECT_TRUE(testWindows->Localization().PositionTimer->isActive());
    testWindows->RefreshSteps();
    EXPECT_EQ(testWindows->Localization().EditPulseDelay->text(), "0.00");
    testWindows->Localization().close();
    EXPECT_FALSE(TestEngine().measurements.localizationOn);
    EXPECT_FALSE(testWindows->Localization().PositionTimer->isActive());
    EXPECT_TRUE(TestEngine().generator.wavePulse ||
                TestEngine().generator.waveSine);  // closing leaves the generator alone
}

// ---- speed of sound field -------------------------------------------------------

class SpeedFieldTest : public MeasurementTest {};

TEST_F(SpeedFieldTest, ShowsTheStoredSpeedFromTheStart) {
    TestEngine().measurements.soundSpeed = 343.5f;
    RecreateTestWindows();
    EXPECT_EQ(testWindows->Localization().LabEditVelocity->text(), "343.5");
    EXPECT_EQ(TestEngine().measurements.soundSpeed, 343.5f);
    TestEngine().measurements.soundSpeed = 340.0f;
    RecreateTestWindows();
    EXPECT_EQ(testWindows->Localization().LabEditVelocity->text(), "340");
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

struct SpeedCase {
    QChar decimal;
    const char* text;
    float speed;  // 0: not a number, the old value stays
};

class SpeedTextTest : public MeasurementTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedTextTest, ANumberIsTakenAndAnythingElseKeepsTheOldValue) {
    const SpeedCase& c = GetParam();
    SetDecimalSeparator(TestEngine(), c.decimal);
    TestEngine().measurements.soundSpeed = 333.0f;
    QLineEdit* field = testWindows->Localization().LabEditVelocity;
    field->setText(QString::fromLatin1(c.text));
    // While typing nothing is shown; a number takes effect at once.
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_FLOAT_EQ(TestEngine().measurements.soundSpeed, c.speed != 0.0f ? c.speed : 333.0f);
    // The editing ends (Enter or leaving the field), twice as a focus change
    // after Enter would: a text that is no number is told once and replaced.
    emit field->editingFinished();
    emit field->editingFinished();
    if (c.speed != 0.0f) {
        EXPECT_FLOAT_EQ(TestEngine().measurements.soundSpeed, c.speed);
        EXPECT_TRUE(dialogs.messages.isEmpty());
        EXPECT_EQ(field->text(), QString::fromLatin1(c.text));
    } else {
        // No message box: the reason shows under the field, which goes back
        // to the speed in use.
        EXPECT_EQ(TestEngine().measurements.soundSpeed, 333.0f);
        EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();
        EXPECT_EQ(field->text(), QString("333"));
        EXPECT_TRUE(
            testWindows->Localization().LabSpeedNote->isVisibleTo(&testWindows->Localization()));
        EXPECT_TRUE(
            testWindows->Localization().LabSpeedNote->text().endsWith("The speed stays 333 m/s."))
            << testWindows->Localization().LabSpeedNote->text().toStdString();
    }
}

// Typing "343" key by key after clearing the field: every prefix is either a
// number or incomplete, so no message appears and the speed ends at 343.
TEST_F(SpeedFieldTest, TypingKeyByKeyRaisesNoMessage) {
    SetDecimalSeparator(TestEngine(), '.');
    QLineEdit* field = testWindows->Localization().LabEditVelocity;
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QString());
    QTest::keyClicks(field, "34x");
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, "3");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();
    EXPECT_EQ(field->text(), QString("343"));
    EXPECT_FLOAT_EQ(TestEngine().measurements.soundSpeed, 343.0f);

    // A wrong text left with Enter is told beside the field, which shows 343
    // again; the next number hides the note.
    field->selectAll();
    QTest::keyClicks(field, "fast");
    EXPECT_FLOAT_EQ(TestEngine().measurements.soundSpeed, 343.0f);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_EQ(field->text(), QString("343"));
    EXPECT_EQ(testWindows->Localization().LabSpeedNote->text(),
              QString("'fast' is not a number. The speed stays 343 m/s."));
    field->setText("344");
    EXPECT_TRUE(testWindows->Localization().LabSpeedNote->isHidden());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SpeedTextTest,
    ::testing::Values(SpeedCase{'.', "350", 350.0f}, SpeedCase{'.', "343.5", 343.5f},
                      SpeedCase{'.', " 331.3 ", 331.3f}, SpeedCase{',', "343,5", 343.5f},
                      // Under a decimal comma a point is taken where it cannot group
                      // thousands: the typed "343.5" of a user who expects it.
                      SpeedCase{',', "343.5", 343.5f}, SpeedCase{',', "1.000", 0.0f},
                      SpeedCase{',', "1.000,5", 0.0f}, SpeedCase{'.', "343,5", 0.0f},
                      SpeedCase{'.', "abc", 0.0f}, SpeedCase{'.', "", 0.0f},
                      SpeedCase{'.', "1,000", 0.0f}, SpeedCase{'.', "inf", 0.0f},
                      // Finite as a double, infinite as the stored float.
                      SpeedCase{'.', "1e39", 0.0f}, SpeedCase{'.', "3.4e38", 3.4e38f},
                      // A speed is above 0.
                      SpeedCase{'.', "0", 0.0f}, SpeedCase{'.', "-340", 0.0f},
                      SpeedCase{'.', "1e-50", 0.0f}, SpeedCase{'.', "nan", 0.0f}));

}  // namespace
