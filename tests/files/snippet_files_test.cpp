// Snippet files: written as float WAVE files that read back sample for sample
// (any rate, up to eight channels), at most `keep` kept with the oldest
// deleted and counted, and a write that cannot be done leaves nothing behind.
#include "files/snippet_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <vector>

using namespace tonalyx;
using namespace tonalyx::files;

namespace {

std::vector<float> Ramp(int frames, int channels, float start) {
    std::vector<float> v(static_cast<size_t>(frames) * channels);
    for (size_t i = 0; i < v.size(); ++i) v[i] = start + static_cast<float>(i) / 4096.0f - 0.5f;
    return v;
}

}  // namespace

TEST(SnippetFiles, ReadBackSampleForSample) {
    QTemporaryDir dir;
    SnippetFiles files(dir.path(), 10);
    const std::vector<float> samples = Ramp(300, 8, 0.0f);
    QString error;
    const QString path =
        files.Write(QStringLiteral("glitch-0001-drop"), samples.data(), 300, 8, 96000, &error);
    ASSERT_EQ(path, dir.filePath(QStringLiteral("glitch-0001-drop.wav"))) << error.toStdString();
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.samplerate, 96000);
    EXPECT_EQ(info.channels, 8);
    EXPECT_EQ(info.frames, 300);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
    std::vector<float> back(samples.size());
    EXPECT_EQ(sf_readf_float(file, back.data(), 300), 300);
    sf_close(file);
    EXPECT_EQ(back, samples);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"glitch-0001-drop.wav"});
}

TEST(SnippetFiles, KeepOnlyTheNewestAndCountTheDeleted) {
    QTemporaryDir dir;
    SnippetFiles files(dir.path(), 3);
    const std::vector<float> samples = Ramp(10, 2, 0.0f);
    QString error;
    for (int n = 1; n <= 5; ++n)
        ASSERT_FALSE(files.Write(QStringLiteral("s%1").arg(n), samples.data(), 10, 2, 48000, &error)
                         .isEmpty());
    EXPECT_EQ(files.Dropped(), 2);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{"s3.wav", "s4.wav", "s5.wav"}));
    ASSERT_EQ(files.Kept().size(), 3u);
    EXPECT_EQ(files.Kept().front(), dir.filePath(QStringLiteral("s3.wav")));
}

TEST(SnippetFiles, FailedWriteSaysWhyAndLeavesNothing) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("no-such-folder"));
    SnippetFiles files(missing, 3);
    const std::vector<float> samples = Ramp(10, 2, 0.0f);
    QString error;
    EXPECT_TRUE(files.Write(QStringLiteral("s1"), samples.data(), 10, 2, 48000, &error).isEmpty());
    EXPECT_TRUE(error.startsWith(QStringLiteral("cannot write ") + missing)) << error.toStdString();
    EXPECT_TRUE(
        QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(files.Kept().empty());
}
