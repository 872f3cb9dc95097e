// Recordings made through the pump, checked byte by byte and by soxi and
// libsndfile: sizes, content, the header kept up to date while recording.
#include "core/engine.h"
#include "files/recorder.h"
#include "files/wave_file.h"
#include "recorder_fixture.h"
#include "wave_readers.h"
#include "support/test_engine.h"

#include <QFileInfo>

using namespace tonalyx::files;

namespace {

void ExpectReadersSee(const QString& path, long long frames) {
    for (const ReaderReport& r : {ReadWithSoxi(path), ReadWithSndfile(path)}) {
        EXPECT_TRUE(r.ok) << r.output.toStdString();
        EXPECT_EQ(r.rate, 44100) << r.output.toStdString();
        EXPECT_EQ(r.channels, 2) << r.output.toStdString();
        EXPECT_EQ(r.frames, frames) << r.output.toStdString();
    }
}

TEST(WaveHeader, FieldsForAGivenDataSize) {
    uint8_t header[WaveHeaderBytes] = {};
    BuildWaveHeader(header, 44100, 882000);
    const uint8_t expected[44] = {
        'R',  'I',  'F',  'F',  0x74, 0x75, 0x0D, 0x00, 'W',  'A',  'V',  'E',  'f',  'm', 't',
        ' ',  16,   0,    0,    0,    1,    0,    2,    0,    0x44, 0xAC, 0x00, 0x00,  // 44100
        0x10, 0xB1, 0x02, 0x00,                                                        // 176400
        4,    0,    16,   0,    'd',  'a',  't',  'a',  0x50, 0x75, 0x0D, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(header, header + 44),
              std::vector<uint8_t>(expected, expected + 44));
}

TEST_F(RecorderTest, FiftyGeneratorBlocksWithoutPlayback) {
    Tick(3);  // the generator runs before the recording starts
    const int before = GeneratedBlocks();
    StartGeneratorRecording();
    EXPECT_EQ(RecordFileDisplayName(TestEngine()), "record001.wav");
    Tick(250);
    EXPECT_EQ(RecordButtonClick(TestEngine(), true, false, false), RecordClickOutcome::Stopped);

    const QByteArray bytes = FileBytes(TestEngine().recorder.file);
    ASSERT_EQ(bytes.size(), 882044);
    EXPECT_EQ(U32At(bytes, 4), 882036u);
    EXPECT_EQ(U32At(bytes, 40), 882000u);
    // One block per 100 ms, in generation order, from the tick after the start.
    EXPECT_EQ(DataSamples(bytes), PatternBlocks(before, 50));
    ExpectReadersSee(TestEngine().recorder.file, 220500);
}

TEST_F(RecorderTest, EmptyRecordingIsAValidFile) {
    StartGeneratorRecording();
    ASSERT_EQ(RecordButtonClick(TestEngine(), true, false, false), RecordClickOutcome::Stopped);
    const QByteArray bytes = FileBytes(TestEngine().recorder.file);
    ASSERT_EQ(bytes.size(), 44);
    EXPECT_EQ(U32At(bytes, 4), 36u);
    EXPECT_EQ(U32At(bytes, 40), 0u);
    ExpectReadersSee(TestEngine().recorder.file, 0);
}

TEST_F(RecorderTest, HeaderOnDiskDescribesTheDataWhileRecording) {
    StartGeneratorRecording();
    for (int blocks = 1; blocks <= 3; ++blocks) {
        Tick(5);
        const QByteArray bytes = FileBytes(TestEngine().recorder.file);
        ASSERT_EQ(bytes.size(), 44 + blocks * 17640);
        EXPECT_EQ(U32At(bytes, 40), static_cast<uint32_t>(blocks * 17640));
        EXPECT_EQ(U32At(bytes, 4), static_cast<uint32_t>(blocks * 17640 + 36));
    }
    EXPECT_TRUE(TestEngine().recorder.recording);
    ExpectReadersSee(TestEngine().recorder.file, 3 * 4410);
}

TEST_F(RecorderTest, StopTakesTheSizesFromTheFilesRealLength) {
    StartGeneratorRecording();
    Tick(10);
    // Something else lengthened the file by 6 frames and 2 stray bytes.
    QFile file(TestEngine().recorder.file);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QByteArray(26, '\0'));
    file.close();
    ASSERT_EQ(RecordButtonClick(TestEngine(), true, false, false), RecordClickOutcome::Stopped);
    const QByteArray bytes = FileBytes(TestEngine().recorder.file);
    EXPECT_EQ(U32At(bytes, 40), 2u * 17640 + 24);  // whole frames only
    EXPECT_EQ(bytes.size(), 44 + 2 * 17640 + 24);
    ExpectReadersSee(TestEngine().recorder.file, 2 * 4410 + 6);
}

TEST_F(RecorderTest, WindowCloseFinishesARunningRecording) {
    EXPECT_FALSE(FinishRecordingAtClose(TestEngine()));  // nothing runs
    StartGeneratorRecording();
    Tick(15);
    EXPECT_TRUE(FinishRecordingAtClose(TestEngine()));
    EXPECT_FALSE(TestEngine().recorder.recording);
    EXPECT_FALSE(WaveFileOpenLocked(TestEngine()));
    const QByteArray bytes = FileBytes(TestEngine().recorder.file);
    EXPECT_EQ(U32At(bytes, 40), 3u * 17640);
    Tick(10);  // the pump appends nothing more
    EXPECT_EQ(FileBytes(TestEngine().recorder.file).size(), 44 + 3 * 17640);
}

TEST_F(RecorderTest, NothingIsAppendedWhenNotRecording) {
    StartGeneratorRecording();
    ASSERT_EQ(RecordButtonClick(TestEngine(), true, false, false), RecordClickOutcome::Stopped);
    TestEngine().pumpSteps.RecordCaptureBlock(TestEngine(), 2, 0);
    TestEngine().pumpSteps.GeneratorBlockReady(TestEngine(), 1);
    Tick(10);
    EXPECT_EQ(FileBytes(TestEngine().recorder.file).size(), 44);
}

}  // namespace
