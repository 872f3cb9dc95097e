// Reading a WAVE file for analysis: PCM integer samples of 8, 16, 24 or 32
// bits or 32-bit float, mono or stereo (plain or extensible format chunk),
// as samples scaled to full scale 1.0 (a 16-bit sample s reads s / 32768,
// an 8-bit one (s - 128) / 128). A data chunk shorter than its header says
// is read as far as it goes, in whole frames, and reported as truncated.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

struct WaveContents {
    uint32_t sampleRate = 0;
    int channels = 0;  // 1 or 2
    int bits = 0;      // 8, 16, 24 or 32
    bool isFloat = false;
    int64_t frames = 0;
    bool truncated = false;    // the data chunk ends before its stated size
    int64_t statedFrames = 0;  // what the data chunk's size says
    // Channel c's samples, frames of them each, scaled to full scale 1.0.
    std::vector<float> samples[2];
};

// Lowest and highest sample rate accepted.
inline constexpr uint32_t MinWaveRate = 1000;
inline constexpr uint32_t MaxWaveRate = 384000;

// Reads `path`; on failure returns false with a one-line reason in *error
// (cannot be read, not a WAVE file, a format this reader does not take).
bool ReadWaveFile(const QString& path, WaveContents* contents, QString* error);
