// A recording process killed at random moments leaves a WAVE file that soxi
// and libsndfile read, holding every block it had appended.
#include "recorder_fixture.h"
#include "wave_readers.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>

#include <random>

namespace {

constexpr int Trials = 12;
constexpr int BlockBytes = 17640;

TEST(RecordingCrash, KilledRecordingKeepsAllButAtMostTheLastSecond) {
    std::random_device device;
    const unsigned seed = device();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> lifeMs(50, 2500);
    SCOPED_TRACE("seed " + std::to_string(seed));

    for (int trial = 0; trial < Trials; ++trial) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QProcess helper;
        helper.start(RECORD_CRASH_HELPER, {dir.path()});
        ASSERT_TRUE(helper.waitForStarted(10000));
        ASSERT_TRUE(helper.waitForReadyRead(10000));
        QString out = QString::fromLocal8Bit(helper.readLine());
        ASSERT_TRUE(out.startsWith("started ")) << out.toStdString();
        const QString file = out.mid(8).trimmed();

        // The recording runs for a random time before the kill: the moment
        // of the kill is what varies from trial to trial.
        const int life = lifeMs(random);
        QThread::msleep(static_cast<unsigned long>(life));
        ASSERT_EQ(::kill(static_cast<pid_t>(helper.processId()), SIGKILL), 0);
        ASSERT_TRUE(helper.waitForFinished(10000));
        EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit);
        // Every report the process made before it died is still in the pipe.
        const int appended = static_cast<int>(helper.readAllStandardOutput().count("B\n"));

        SCOPED_TRACE("trial " + std::to_string(trial) + ", killed after " + std::to_string(life) +
                     " ms, " + std::to_string(appended) + " blocks");
        const QByteArray bytes = FileBytes(file);
        ASSERT_GE(bytes.size(), 44);
        const uint32_t dataSize = U32At(bytes, 40);
        EXPECT_EQ(U32At(bytes, 4), dataSize + 36);
        ASSERT_EQ(dataSize % BlockBytes, 0u);
        const int held = static_cast<int>(dataSize / BlockBytes);
        // At most the last second (10 blocks) may be missing; in fact the
        // header is rewritten after every block, so nothing reported is lost.
        EXPECT_GE(held, appended - 10);
        EXPECT_GE(held, appended);
        EXPECT_LE(held, appended + 1);  // killed between the append and its report
        ASSERT_GE(static_cast<uint32_t>(bytes.size()), 44 + dataSize);
        std::vector<int16_t> data = DataSamples(bytes);
        data.resize(dataSize / 2);
        EXPECT_EQ(data, PatternBlocks(0, held));

        for (const ReaderReport& r : {ReadWithSoxi(file), ReadWithSndfile(file)}) {
            EXPECT_TRUE(r.ok) << r.output.toStdString();
            EXPECT_EQ(r.rate, 44100);
            EXPECT_EQ(r.channels, 2);
            EXPECT_EQ(r.frames, held * 4410LL);
        }
    }
}

}  // namespace
