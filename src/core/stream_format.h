// The format the blocks move in at one sample rate: block size, the spectrum's
// bin width and highest bin, and the length of one sample. Every number
// follows from the rate by one rule each, and at 44100 Hz gives exactly the
// numbers the program has always used (4410 frames, 10.7666 Hz, bin 1858,
// 0.0226757 ms). Plain values; any thread.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace tonalyx {

// The rates the engine runs at: the live panels, meter, recorder and the
// measurements. A device that cannot run at the engine's rate is refused.
inline constexpr std::array<uint32_t, 4> SupportedRates = {44100, 48000, 88200, 96000};
// The rate a window or command runs at when nothing else chooses one.
inline constexpr uint32_t DefaultRate = 44100;

bool IsSupportedRate(uint32_t rate);
// "44100, 48000, 88200 or 96000", for messages.
QString SupportedRatesText();

struct StreamFormat {
    uint32_t sampleRate = 0;   // frames per second: 44100
    int32_t blockFrames = 0;   // frames per block (0.1 s): 4410
    int32_t blockSamples = 0;  // interleaved samples per block: 8820
    // Highest computed spectrum bin: the first at or above 20 kHz (1858,
    // 20004.3 Hz, at 44100).
    int32_t maxBin = 0;
    // Hz per spectrum bin: sampleRate / 4096 cut to four decimals (10.7666
    // at 44100, not 10.7666015625), and the same as a whole number of
    // 0.0001 Hz (107666), in which the tables work it out exactly.
    double binWidth = 0.0;
    int64_t binWidthTenThousandths = 0;
    // One sample in ms: 1000 / sampleRate cut to seven decimals (0.0226757
    // at 44100, not 1 / 44.1). Cut, never rounded up, so that at every rate
    // a spacing of 10 ms reads just below 10 and 30 ms just below 30, as
    // they do at 44100 (the pulse delay folds by these limits).
    double msPerSample = 0.0;
};

// The format at `rate` (blank for 0). Meant for the supported rates; any
// other gets the same rules, with the block and the highest bin kept within
// the engine's rows.
StreamFormat FormatAtRate(uint32_t rate);

}  // namespace tonalyx
