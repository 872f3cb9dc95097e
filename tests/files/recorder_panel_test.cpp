// The recorder panel's readouts and names: file names, the length text, the
// button caption and indicator, and forgetting a deleted recording.
#include "core/periodic_timer.h"
#include "core/engine.h"
#include "files/record_file_name.h"
#include "files/recorder.h"
#include "recorder_fixture.h"
#include "support/test_engine.h"

#include <QFile>

using namespace tonalyx;
using namespace tonalyx::files;

namespace {

// Checks the recorder's names and readouts mostly by setting its state directly instead of waiting
// for real time to pass. Empty files made here occupy names, so the search for the next free one
// has something to step over. Lengths are tested first as plain numbers, then through a recording
// whose start time is moved back.
void Touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

TEST_F(RecorderTest, NamesCountUpThroughTheDigits) {
    QStringList chosen;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(NextRecordFileName(TestEngine()));
        chosen << RecordFileDisplayName(TestEngine());
        // Creating the file is what takes the name; without it the next round would find the same
        // number free again.
        Touch(TestEngine().recorder.file);
    }
    EXPECT_EQ(chosen[0], "record001.wav");
    EXPECT_EQ(chosen[9], "record010.wav");
    EXPECT_EQ(chosen[99], "record100.wav");
    EXPECT_EQ(chosen[999], "record1000.wav");
    EXPECT_EQ(TestEngine().recorder.file, dir_.path() + "/record1000.wav");
}

TEST_F(RecorderTest, AnMp3TakesItsNumberToo) {
    Touch(dir_.filePath("record001.wav"));
    Touch(dir_.filePath("record002.mp3"));
    Touch(dir_.filePath("Record003.wav"));  // another name: case matters
    Touch(dir_.filePath("record4.wav"));    // not the three-digit form
    // Number 1 is taken by a .wav and 2 by an .mp3. Neither of the other two files blocks 3, so
    // that is the first free number.
    ASSERT_TRUE(NextRecordFileName(TestEngine()));
    EXPECT_EQ(TestEngine().recorder.file, dir_.filePath("record003.wav"));
}

struct LengthCase {
    double seconds;
    const char* text;
};

class RecordLengthTest : public testing::TestWithParam<LengthCase> {};

// The seconds are rounded to a whole number before they are split. 59.6 becomes 60 and so
// 00:01:00, never 00:00:60; 8039 is 2 * 3600 + 13 * 60 + 59.
TEST_P(RecordLengthTest, FormatsAsHoursMinutesSeconds) {
    EXPECT_EQ(FormatRecordLength(GetParam().seconds), GetParam().text) << GetParam().seconds;
}

// The hours keep only their first two characters: 100 hours show as 10, and 123 as 12.
INSTANTIATE_TEST_SUITE_P(
    Lengths, RecordLengthTest,
    testing::Values(LengthCase{0, "00:00:00"}, LengthCase{59.6, "00:01:00"},
                    LengthCase{3599.5, "01:00:00"}, LengthCase{61.2, "00:01:01"},
                    LengthCase{65, "00:01:05"}, LengthCase{8039, "02:13:59"},
                    LengthCase{0.5, "00:00:00"},     // half to even
                    LengthCase{1.5, "00:00:02"},     // half to even
                    LengthCase{119.5, "00:02:00"},   // carry into minutes
                    LengthCase{7199.7, "02:00:00"},  // carry through minutes into hours
                    LengthCase{24347.0, "06:45:47"}, LengthCase{360000.0, "10:00:00"},
                    LengthCase{3600.0 * 123 + 5, "12:00:05"}));  // hours cut to two characters

TEST_F(RecorderTest, PanelReadoutsFollowTheRecording) {
    EXPECT_EQ(RecordButtonCaption(TestEngine()), "Record");
    EXPECT_EQ(RecordIndicatorState(TestEngine(), false), RecordIndicator::Disabled);
    EXPECT_EQ(RecordIndicatorState(TestEngine(), true), RecordIndicator::Off);
    // Without this old value, a start that failed to reset the length would go unnoticed.
    TestEngine().recorder.seconds = 75.0f;  // a previous recording's length
    StartGeneratorRecording();
    EXPECT_EQ(RecordLengthText(TestEngine()), "00:00:00");  // at once on start
    EXPECT_EQ(RecordButtonCaption(TestEngine()), "Stop");
    EXPECT_EQ(RecordIndicatorState(TestEngine(), true), RecordIndicator::On);
    // Puts the start 61.2 s into the past. That rounds to 61 s, and about 0.3 s may pass before
    // the update without changing the text.
    TestEngine().recorder.startTime = MillisecondClock() - 61200;
    UpdateRecordSeconds(TestEngine());
    EXPECT_EQ(RecordLengthText(TestEngine()), "00:01:01");
    ASSERT_EQ(RecordButtonClick(TestEngine(), true, false, false), RecordClickOutcome::Stopped);
    // If the length were still counted after the stop, these extra 10 s would show as about
    // 00:01:11.
    TestEngine().recorder.startTime -= 10000;
    UpdateRecordSeconds(TestEngine());  // not recording: the final length stays
    EXPECT_EQ(RecordLengthText(TestEngine()), "00:01:01");
    EXPECT_EQ(RecordButtonCaption(TestEngine()), "Record");
}

TEST_F(RecorderTest, ADeletedRecordingIsForgottenUnlessRecording) {
    StartGeneratorRecording();
    QFile::remove(TestEngine().recorder.file);
    // Refused even though the file is gone: the name must stay while the recorder is still using
    // it.
    EXPECT_FALSE(ForgetVanishedRecordFile(TestEngine()));  // a recording runs
    ASSERT_EQ(RecordButtonClick(TestEngine(), true, false, false), RecordClickOutcome::Stopped);
    // A length other than zero, so the check below proves that forgetting the file clears it too.
    TestEngine().recorder.seconds = 12.0f;
    EXPECT_TRUE(ForgetVanishedRecordFile(TestEngine()));
    EXPECT_TRUE(TestEngine().recorder.file.isEmpty());
    EXPECT_EQ(RecordFileDisplayName(TestEngine()), "");
    EXPECT_EQ(RecordLengthText(TestEngine()), "00:00:00");
    // The name is already empty, so there is nothing left to forget.
    EXPECT_FALSE(ForgetVanishedRecordFile(TestEngine()));

    StartGeneratorRecording();
    ASSERT_EQ(RecordButtonClick(TestEngine(), true, false, false), RecordClickOutcome::Stopped);
    EXPECT_FALSE(ForgetVanishedRecordFile(TestEngine()));  // the file is there
    EXPECT_FALSE(TestEngine().recorder.file.isEmpty());
}

}  // namespace
