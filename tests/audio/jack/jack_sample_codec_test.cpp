// The JACK ports' sample conversion on 1 to 8 interleaved channels: every
// kind goes to float and back to the same bytes, sample i staying sample i;
// stereo gives the bytes it always gave; formats the ports cannot carry are
// refused.
#include "audio/jack/jack_sample_codec.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <cstring>
#include <vector>

using namespace tonalyx::audio;

namespace {

WaveFormat Format(uint16_t tag, uint16_t channels, uint16_t bits, uint16_t valid = 0) {
    WaveFormat f;
    f.formatTag = tag;
    f.channels = channels;
    f.bitsPerSample = bits;
    f.validBitsPerSample = valid;
    f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.avgBytesPerSec = f.samplesPerSec * f.blockAlign;
    return f;
}

struct KindCase {
    const char* name;
    WaveFormat format;
    JackSampleKind kind;
};

class JackCodecKinds : public ::testing::TestWithParam<KindCase> {};

// Distinct samples in every position, exactly representable in float:
// integers with at most 24 significant bits.
std::vector<char> Pattern(const KindCase& c, uint32_t count) {
    const int bytes = c.format.bitsPerSample / 8;
    std::vector<char> data(count * static_cast<size_t>(bytes));
    for (uint32_t i = 0; i < count; ++i) {
        const auto step = static_cast<int32_t>(i * 37 % 200) - 100;
        char* at = data.data() + i * bytes;
        switch (c.kind) {
            case JackSampleKind::S16:
                qToLittleEndian<int16_t>(static_cast<int16_t>(step * 300), at);
                break;
            case JackSampleKind::S32:
                qToLittleEndian<int32_t>(step * (1 << 24), at);
                break;
            case JackSampleKind::S24In32:
                qToLittleEndian<int32_t>(step * 80000, at);
                break;
            case JackSampleKind::F32:
                qToLittleEndian<float>(static_cast<float>(step) / 128.0f, at);
                break;
        }
    }
    return data;
}

TEST_P(JackCodecKinds, EveryChannelCountGoesToFloatAndBackUnchanged) {
    const KindCase& c = GetParam();
    for (uint16_t channels : {1, 2, 3, 4, 8}) {
        SCOPED_TRACE(std::to_string(channels) + " channels");
        WaveFormat format = c.format;
        format.channels = channels;
        format.blockAlign = static_cast<uint16_t>(channels * format.bitsPerSample / 8);
        JackSampleKind kind{};
        ASSERT_TRUE(JackSampleKindOf(format, &kind));
        EXPECT_EQ(kind, c.kind);
        constexpr uint32_t Frames = 50;
        const uint32_t count = Frames * channels;
        const std::vector<char> bytes = Pattern(c, count);
        std::vector<float> floats(count, 99.0f);
        ToFloat(kind, channels, bytes.data(), floats.data(), Frames, 1.0f);
        std::vector<char> back(bytes.size(), 0x55);
        FromFloat(kind, channels, floats.data(), back.data(), Frames);
        EXPECT_EQ(back, bytes);
        // The last sample was converted (nothing left at its fill value).
        EXPECT_NE(floats.back(), 99.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, JackCodecKinds,
                         ::testing::Values(KindCase{"s16", Format(1, 2, 16), JackSampleKind::S16},
                                           KindCase{"s32", Format(1, 2, 32), JackSampleKind::S32},
                                           KindCase{"s24in32", Format(1, 2, 32, 24),
                                                    JackSampleKind::S24In32},
                                           KindCase{"f32", Format(3, 2, 32), JackSampleKind::F32}),
                         [](const ::testing::TestParamInfo<KindCase>& testCase) {
                             return std::string(testCase.param.name);
                         });

TEST(JackCodec, StereoSixteenBitKeepsItsBytesAndItsLimits) {
    // Left, right, left, right: half scale, a quarter below, full scale
    // (held to the largest step) and below full scale (held to the smallest).
    const float floats[] = {0.5f, -0.25f, 1.0f, -1.5f};
    char bytes[8];
    FromFloat(JackSampleKind::S16, 2, floats, bytes, 2);
    const unsigned char expected[] = {0x00, 0x40, 0x00, 0xE0, 0xFF, 0x7F, 0x00, 0x80};
    EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof expected));
    float half[4];
    ToFloat(JackSampleKind::S16, 2, bytes, half, 2, 0.5f);
    EXPECT_FLOAT_EQ(half[0], 0.25f);
    EXPECT_FLOAT_EQ(half[1], -0.125f);
}

TEST(JackCodec, FormatsThePortsCannotCarryAreRefused) {
    JackSampleKind kind{};
    EXPECT_FALSE(JackSampleKindOf(Format(1, 0, 16), &kind));
    EXPECT_FALSE(JackSampleKindOf(Format(1, 9, 16), &kind));  // more than eight ports
    EXPECT_FALSE(JackSampleKindOf(Format(1, 2, 24), &kind));  // packed 24-bit
    EXPECT_FALSE(JackSampleKindOf(Format(3, 2, 64), &kind));  // double
    WaveFormat mismatched = Format(1, 4, 16);
    mismatched.blockAlign = 4;  // a stereo frame for four channels
    EXPECT_FALSE(JackSampleKindOf(mismatched, &kind));
    EXPECT_TRUE(JackSampleKindOf(Format(1, 8, 16), &kind));
}

}  // namespace
