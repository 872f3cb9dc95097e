// Start, stop and the panel's readouts on the UI thread while the real pump
// timer appends blocks on its own thread: every file comes out whole.
#include "core/periodic_timer.h"
#include "core/engine.h"
#include "files/recorder.h"
#include "recorder_fixture.h"
#include "wave_readers.h"
#include "support/test_engine.h"

#include <QThread>

using namespace tonalyx::files;

namespace {

class RecorderThreadingTest : public RecorderTest {
  protected:
    void TearDown() override {
        StopPumpTimer(TestEngine());
        RecorderTest::TearDown();
    }
};

TEST_F(RecorderThreadingTest, StartsAndStopsWhileThePumpRuns) {
    StartPumpTimer(TestEngine());
    QStringList files;
    for (int round = 0; round < 6; ++round) {
        ASSERT_EQ(RecordButtonClick(TestEngine(), true, false, false), RecordClickOutcome::Started);
        files << TestEngine().recorder.file;
        // The UI thread's readouts every 20 ms while the pump appends (the
        // sleep is their timer).
        for (int poll = 0; poll < 5 + 5 * round; ++poll) {
            QThread::msleep(20);
            UpdateRecordSeconds(TestEngine());
            EXPECT_EQ(RecordButtonCaption(TestEngine()), "Stop");
            EXPECT_EQ(RecordIndicatorState(TestEngine(), true), RecordIndicator::On);
            ShowRecorderMessage(TestEngine());
        }
        if (round % 2 == 0) {
            ASSERT_EQ(RecordButtonClick(TestEngine(), true, false, false),
                      RecordClickOutcome::Stopped);
        } else {
            ASSERT_TRUE(FinishRecordingAtClose(TestEngine()));
        }
    }
    StopPumpTimer(TestEngine());
    EXPECT_TRUE(dialogs_.messages.isEmpty());
    int total = 0;
    for (const QString& file : files) {
        const QByteArray bytes = FileBytes(file);
        ASSERT_GE(bytes.size(), 44);
        EXPECT_EQ(U32At(bytes, 40), static_cast<uint32_t>(bytes.size() - 44));
        EXPECT_EQ((bytes.size() - 44) % 17640, 0) << file.toStdString();
        total += (bytes.size() - 44) / 17640;
    }
    EXPECT_GT(total, 10);  // the pump did append, about one block per 100 ms
}

}  // namespace
