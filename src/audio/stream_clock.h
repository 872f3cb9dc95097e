// Where a stream's first frame met its device, from readings of the sound
// server's clock. Plain C++, no libpulse: the readings are taken by
// PulseStream::FirstFrameTime.
//
// Each reading is one answer of the server: the moment it looked at the
// stream (its own clock, moved onto the steady clock) and what that gives
// for the first frame: the moment less the stream position then (the index
// as time, less what still waits in the device for playback, plus what
// waited in the device for capture).
//
// A device that hands its sound over in pieces moves the index a piece at a
// time. When it tells the server how far it is within the piece (a sound
// card), every reading says the same. When it does not (the monitor of a
// null sink, PipeWire's graph), the readings run up by the time that passes
// and fall back by a piece at each hand-over, a saw tooth a piece high:
//  - playback: the index counts a piece as soon as it is taken, ahead of the
//    sound; just before the next piece is taken it has all been played, so
//    the reading just before a fall is the true one;
//  - recording: the index counts a piece once it has all been captured,
//    behind the sound; just after a hand-over nothing more has been, so the
//    reading just after a fall is the true one.
// The move falls between two readings: half the time between them is
// allowed for. The median over the falls seen; the median of all readings
// when the readings are flat.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tonalyx::audio {

struct StreamClockReading {
    int64_t atNs = 0;          // when the server looked, steady clock
    int64_t firstFrameNs = 0;  // what this reading says of the first frame
};

enum class StreamDirection { Playback, Capture };

// Readings in the order taken. A fall counts only when the two readings
// around it came at most `closeNs` apart; when none did, at most four times
// that. Nothing when the readings are too few or no fall came between two
// readings that close.
std::optional<int64_t> FirstFrameFromReadings(const std::vector<StreamClockReading>& readings,
                                              StreamDirection direction,
                                              int64_t closeNs = 1'000'000);

}  // namespace tonalyx::audio
