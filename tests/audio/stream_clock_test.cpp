// The first frame from readings of the server's clock: streams that hand
// their sound over in pieces with and without saying where within the piece
// they are, both ways, stray readings, and readings that tell nothing.
#include "audio/stream_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace tonalyx::audio;

namespace {

constexpr int64_t Ms = 1'000'000;
constexpr int64_t FirstFrame = 5'000 * Ms;  // the truth the readings are made from

struct StreamCase {
    std::string name;
    int64_t pieceNs;  // how much sound the index moves by at a time
    bool saysWhere;   // the device's latency makes up for the piece
    int64_t readingEveryNs;
    int stray;  // every so many readings one is far off (0: none)
};

// Readings over 500 ms with some jitter, from a random point within a piece.
// Playback takes a piece when it starts playing it (the index ahead of the
// sound); recording hands a piece over once it is all captured (behind).
std::vector<StreamClockReading> Readings(const StreamCase& c, StreamDirection direction,
                                         unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> jitter(0, c.readingEveryNs / 2);
    std::uniform_int_distribution<int64_t> phase(0, c.pieceNs - 1);
    const int64_t start = FirstFrame + 1000 * Ms + phase(random);
    std::vector<StreamClockReading> readings;
    int n = 0;
    for (int64_t at = start; at < start + 500 * Ms; at += c.readingEveryNs + jitter(random)) {
        const int64_t sound = at - FirstFrame;  // the stream's position at the device
        const int64_t pieces = sound / c.pieceNs + (direction == StreamDirection::Playback ? 1 : 0);
        const int64_t told = c.saysWhere ? sound : pieces * c.pieceNs;
        int64_t first = at - told;
        if (c.stray && ++n % c.stray == 0) first += (n % 2 ? 50 : 4) * Ms;
        readings.push_back({at, first});
    }
    return readings;
}

TEST(StreamClock, FindsTheFirstFrameWithinAFractionOfAMillisecond) {
    const StreamCase cases[] = {
        // A null sink's monitor: 66.7 ms pieces, no latency of its own.
        {"monitor pieces", 66'666'667, false, 150'000, 0},
        // PipeWire's graph: 2048-frame quanta at 44.1 kHz, slower readings
        // and a few stray ones.
        {"graph quanta", 46'439'909, false, 400'000, 41},
        // A device that says where it is: every reading alike, but for a
        // few that are far off.
        {"telling device", 66'666'667, true, 150'000, 37},
        // Pieces too small to see: the readings are as good as flat.
        {"small pieces", 500'000, false, 150'000, 23},
    };
    for (const StreamCase& c : cases) {
        for (const StreamDirection direction :
             {StreamDirection::Playback, StreamDirection::Capture}) {
            for (unsigned seed = 1; seed <= 5; ++seed) {
                const auto first = FirstFrameFromReadings(Readings(c, direction, seed), direction);
                ASSERT_TRUE(first.has_value()) << c.name;
                EXPECT_NEAR(static_cast<double>(*first - FirstFrame) / Ms, 0.0, 0.3)
                    << c.name
                    << (direction == StreamDirection::Playback ? ", playback" : ", recording")
                    << ", seed " << seed;
            }
        }
    }
}

TEST(StreamClock, FewOrSparseReadingsPlaceThePiecesRoughlyOrNotAtAll) {
    const auto recording = StreamDirection::Capture;
    EXPECT_FALSE(FirstFrameFromReadings({}, recording).has_value());
    // Too few readings to tell a saw tooth from stray ones.
    std::vector<StreamClockReading> few;
    for (int k = 0; k < 5; ++k) few.push_back({k * Ms / 10, 7 * Ms});
    EXPECT_FALSE(FirstFrameFromReadings(few, recording).has_value());
    // A saw tooth whose falls all came between readings far apart (a busy
    // machine): placed to within half the time between them while that is
    // at most 4 ms, else not at all.
    for (const int64_t apart : {3 * Ms, 5 * Ms}) {
        std::vector<StreamClockReading> sparse;
        for (int k = 0; k < 100; ++k) {
            const int64_t at = k * apart + Ms / 3;  // 60 ms pieces
            sparse.push_back({at, FirstFrame + at % (60 * Ms)});
        }
        const auto first = FirstFrameFromReadings(sparse, recording);
        if (apart > 4 * Ms) {
            EXPECT_FALSE(first.has_value());
        } else {
            ASSERT_TRUE(first.has_value());
            EXPECT_NEAR(static_cast<double>(*first - FirstFrame) / Ms, 0.0, apart / 2.0 / Ms);
        }
    }
}

}  // namespace
