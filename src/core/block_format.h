// The block format's fixed sizes and the sample units: constants every
// subsystem shares. What follows from the sample rate (block length, bin
// width, highest bin) is the engine's format (core/stream_format.h).
#pragma once

#include <cstdint>

namespace tonalyx {

// ---- Format and block constants -------------------------------------------

inline constexpr int FftSize = 4096;  // samples per spectrum
// Hz per spectrum bin at 44100 Hz (44100 / 4096 cut to four decimals); an
// engine's own is its format's binWidth.
inline constexpr double BinWidth = 10.7666;
inline constexpr int SourceRowSize = 20001;    // entries of a per-source sample row
inline constexpr int SpectrumRowSize = 2001;   // bins 0..2000 of a spectrum row
inline constexpr int CaptureRowSize = 100001;  // entries of a capture row / genBuffer
inline constexpr int SweepTableSize = 2001;    // points of the sweep tables

// ---- Sample units and dB ----------------------------------------------------

// A full-scale sine peaks at FullScale sample units: 0 dB.
inline constexpr int16_t FullScale = 32767;
// 32767e-6 sample units, -120 dB: the floor of every level and dB value.
inline constexpr double DbFloorAmplitude = 0.032767;
// The same floor as the tone level meter keeps it, a single float.
inline constexpr float LevelFloor = static_cast<float>(DbFloorAmplitude);
// dB of a level v: (LnFullScale - ln v) / LnDbSpan * (-120). The constants are
// ln 32767 and ln 10^6 rounded to four decimals.
inline constexpr double LnFullScale = 10.3972;
inline constexpr double LnDbSpan = 13.8155;

}  // namespace tonalyx
