// The WAVE reader on malformed and special inputs: the header is checked
// before any sample is read, only the stated data is read, in pieces, a cut
// data chunk is noted, samples that are no numbers are counted and placed,
// and a file that could be read without end (a device) or a pipe nobody
// writes to does not hold the reader up.
#include "files/wave_reader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

using namespace tonalyx::files;

namespace {

QByteArray U16(uint16_t v) {
    char b[2];
    qToLittleEndian(v, b);
    return QByteArray(b, 2);
}

QByteArray U32(uint32_t v) {
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

QByteArray Chunk(const char* id, const QByteArray& body, int64_t statedSize = -1) {
    return QByteArray(id, 4) +
           U32(static_cast<uint32_t>(statedSize < 0 ? body.size() : statedSize)) + body;
}

QByteArray Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, int blockAlign = -1) {
    const uint16_t align = static_cast<uint16_t>(blockAlign < 0 ? channels * bits / 8 : blockAlign);
    return U16(tag) + U16(channels) + U32(rate) + U32(rate * align) + U16(align) + U16(bits);
}

QByteArray Riff(const QByteArray& chunks) {
    return "RIFF" + U32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

// 16-bit stereo frames counting up: frame n holds n and -n.
QByteArray Frames16(int frames) {
    QByteArray data;
    for (int n = 0; n < frames; ++n)
        data += U16(static_cast<uint16_t>(n)) + U16(static_cast<uint16_t>(-n));
    return data;
}

QByteArray Floats(std::initializer_list<float> samples) {
    QByteArray data;
    for (float f : samples) {
        char b[4];
        qToLittleEndian(f, b);
        data.append(b, 4);
    }
    return data;
}

const QByteArray Stereo16 = Chunk("fmt ", Fmt(1, 2, 44100, 16));

struct ReaderCase {
    const char* name;
    QByteArray bytes;
    const char* error;  // part of the reason; empty: the file opens
    int64_t frames;     // read to the end
    int64_t stated;
    bool truncated;
};

std::vector<ReaderCase> ReaderCases() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Extensible float: tag 0xFFFE, the sub-format's first two bytes 3.
    const QByteArray extensible =
        Fmt(0xFFFE, 2, 48000, 32) + U16(22) + U16(32) + U32(3) + U16(3) + QByteArray(14, '\0');
    return {
        {"empty_file", QByteArray(), "is not a WAVE file", 0, 0, false},
        {"riff_alone", "RIFF", "is not a WAVE file", 0, 0, false},
        {"text", "these are notes, not samples\n", "is not a WAVE file", 0, 0, false},
        {"no_chunks", Riff(QByteArray()), "has no WAVE format chunk", 0, 0, false},
        {"data_before_format", Riff(Chunk("data", Frames16(4)) + Stereo16),
         "has no WAVE format chunk", 0, 0, false},
        {"format_too_short", Riff(Chunk("fmt ", Fmt(1, 2, 44100, 16).left(14))),
         "has no WAVE format chunk", 0, 0, false},
        {"no_channels", Riff(Chunk("fmt ", Fmt(1, 0, 44100, 16, 4)) + Chunk("data", Frames16(4))),
         "0 channels", 0, 0, false},
        {"twelve_bits", Riff(Chunk("fmt ", Fmt(1, 2, 44100, 12, 4)) + Chunk("data", Frames16(4))),
         "12-bit integer samples are not read", 0, 0, false},
        {"frame_size_wrong",
         Riff(Chunk("fmt ", Fmt(1, 2, 44100, 16, 6)) + Chunk("data", Frames16(4))),
         "the frame size 6 does not match", 0, 0, false},
        {"rate_zero", Riff(Chunk("fmt ", Fmt(1, 2, 0, 16)) + Chunk("data", Frames16(4))),
         "a sample rate of 0 Hz is not taken", 0, 0, false},
        {"a_law", Riff(Chunk("fmt ", Fmt(6, 2, 44100, 8)) + Chunk("data", Frames16(4))),
         "WAVE format 6 is not PCM or float", 0, 0, false},
        {"format_but_no_data", Riff(Stereo16), "has no sample data", 0, 0, false},
        // Stated sizes far beyond the file are not read into memory.
        {"huge_format_chunk", Riff(Chunk("fmt ", Fmt(1, 2, 44100, 16), 0xFFFFFFF0)),
         "has no WAVE format chunk", 0, 0, false},
        {"huge_other_chunk", Riff(Stereo16 + Chunk("LIST", "abcd", 0xFFFFFFFE)),
         "has no sample data", 0, 0, false},
        // Odd chunks are padded to an even size before the next one.
        {"odd_chunk_padded",
         Riff(Stereo16 + Chunk("LIST", "abc") + QByteArray(1, '\0') + Chunk("data", Frames16(5))),
         "", 5, 5, false},
        {"data_size_unknown", Riff(Stereo16 + Chunk("data", Frames16(7), 0xFFFFFFFF)), "", 7,
         0xFFFFFFFF / 4, true},
        {"data_cut_short", Riff(Stereo16 + Chunk("data", Frames16(7), 40)), "", 7, 10, true},
        {"data_followed_by_more", Riff(Stereo16 + Chunk("data", Frames16(7), 12) + "LIST" + U32(0)),
         "", 3, 3, false},
        {"part_of_a_frame_at_the_end",
         Riff(Stereo16 + Chunk("data", Frames16(3) + QByteArray(2, '\1'))), "", 3, 3, false},
        {"extensible_float",
         Riff(Chunk("fmt ", extensible) + Chunk("data", Floats({0.5f, -0.5f, 0.25f, nan}))), "", 2,
         2, false},
        {"float_with_non_numbers",
         Riff(Chunk("fmt ", Fmt(3, 2, 44100, 32)) +
              Chunk("data", Floats({0, 0, 0.1f, 0, 0, -inf, 0.2f, 0, inf, nan}))),
         "", 5, 5, false},
    };
}

// Reads the whole file in pieces of `piece` frames.
std::vector<float> ReadAll(WaveFileReader& reader, int64_t piece, QString* error) {
    std::vector<float> left;
    std::vector<float> buffers[2] = {std::vector<float>(piece), std::vector<float>(piece)};
    float* into[2] = {buffers[0].data(), buffers[1].data()};
    for (;;) {
        const int64_t got = reader.Read(piece, into, error);
        if (got <= 0) break;
        left.insert(left.end(), buffers[0].begin(), buffers[0].begin() + got);
    }
    return left;
}

class WaveReaderInput : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(WaveReaderInput, IsRefusedInWordsOrReadAsFarAsItGoes) {
    const ReaderCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("case.wav"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    file.close();

    WaveFileReader reader;
    QString error;
    const bool opened = reader.Open(path, &error);
    if (*c.error) {
        EXPECT_FALSE(opened);
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
        return;
    }
    ASSERT_TRUE(opened) << error.toStdString();
    EXPECT_EQ(reader.Info().statedFrames, c.stated);
    // A regular file's cut is known before a sample is read.
    EXPECT_EQ(reader.Info().truncated, c.truncated);
    const std::vector<float> left = ReadAll(reader, 2, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(reader.Info().frames, c.frames);
    EXPECT_EQ(static_cast<int64_t>(left.size()), c.frames);
    EXPECT_EQ(reader.Info().truncated, c.truncated);
}

INSTANTIATE_TEST_SUITE_P(Files, WaveReaderInput, ::testing::ValuesIn(ReaderCases()),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(WaveReader, SamplesAreScaledAndNonNumbersCountedAndPlaced) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("floats.wav"));
    const float inf = std::numeric_limits<float>::infinity();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Frame 2: right -inf; frame 4: left +inf, right NaN.
    file.write(Riff(Chunk("fmt ", Fmt(3, 2, 44100, 32)) +
                    Chunk("data", Floats({0, 0, 0.1f, 0, 0, -inf, 0.2f, 0, inf,
                                          std::numeric_limits<float>::quiet_NaN()}))));
    file.close();
    WaveFileReader reader;
    QString error;
    ASSERT_TRUE(reader.Open(path, &error));
    const std::vector<float> left = ReadAll(reader, 3, &error);
    ASSERT_EQ(left.size(), 5u);
    EXPECT_FLOAT_EQ(left[1], 0.1f);
    EXPECT_EQ(reader.Info().nonFinite, 3);
    EXPECT_EQ(reader.Info().firstNonFiniteFrame, 2);
    EXPECT_EQ(reader.Info().firstNonFiniteChannel, 1);
    EXPECT_EQ(NonFiniteSamplesText(QStringLiteral("f.wav"), reader.Info()),
              QStringLiteral("f.wav holds 3 sample(s) that are no numbers (NaN or infinite); the "
                             "first is frame 2 (0.000 s) of the right channel. Such a file cannot "
                             "be measured."));

    // 16-bit samples read s / 32768.
    const QString sixteen = dir.filePath(QStringLiteral("sixteen.wav"));
    QFile other(sixteen);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(Riff(Stereo16 + Chunk("data", Frames16(3))));
    other.close();
    WaveFileReader reader16;
    ASSERT_TRUE(reader16.Open(sixteen, &error));
    const std::vector<float> counted = ReadAll(reader16, 64, &error);
    ASSERT_EQ(counted.size(), 3u);
    EXPECT_FLOAT_EQ(counted[2], 2.0f / 32768.0f);
    EXPECT_EQ(reader16.Info().nonFinite, 0);
}

TEST(WaveReader, DevicesAndFoldersAreRefused) {
    QTemporaryDir dir;
    for (const QString& path :
         {QStringLiteral("/dev/zero"), QStringLiteral("/dev/urandom"), dir.path()}) {
        WaveFileReader reader;
        QString error;
        EXPECT_FALSE(reader.Open(path, &error)) << path.toStdString();
        EXPECT_TRUE(error.startsWith(QStringLiteral("cannot read ") + path)) << error.toStdString();
    }
}

// A pipe is read as it comes: a writer that starts a moment late is waited
// for, and one that stops early leaves a file noted as cut short.
constexpr std::chrono::milliseconds WriterStartsLateBy{500};  // the late start tested

TEST(WaveReader, PipesAreReadAsTheyComeAndACutIsNoted) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pipe.wav"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const QByteArray bytes = Riff(Stereo16 + Chunk("data", Frames16(5000), 4 * 6000));
    std::thread writer([&] {
        std::this_thread::sleep_for(WriterStartsLateBy);
        QFile pipe(path);
        if (!pipe.open(QIODevice::WriteOnly)) return;
        pipe.write(bytes);
    });
    WaveFileReader reader;
    QString error;
    ASSERT_TRUE(reader.Open(path, &error)) << error.toStdString();
    EXPECT_FALSE(reader.Info().truncated);  // not known before the end
    const std::vector<float> left = ReadAll(reader, 1024, &error);
    writer.join();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(reader.Info().frames, 5000);
    EXPECT_EQ(reader.Info().statedFrames, 6000);
    EXPECT_TRUE(reader.Info().truncated);
    ASSERT_EQ(left.size(), 5000u);
    EXPECT_FLOAT_EQ(left[4999], 4999.0f / 32768.0f);
}

}  // namespace
