// Noise weightings of the report: A per IEC 61672-1 and the ITU-R BS.468
// curve referred to 2 kHz (the "CCIR-2k" weighting of Dolby's ARM method, read
// with an rms detector), or none. Pure functions; any thread.
#pragma once

#include <QString>

namespace tonalyx::report {

enum class Weighting { A, Ccir2k, None };

// "a", "ccir", "none": the option's words.
QString WeightingOptionName(Weighting weighting);
bool ParseWeighting(const QString& text, Weighting* weighting);
// "A-weighted", "CCIR-2k weighted", "unweighted".
QString WeightingLabel(Weighting weighting);
// The standard behind it, for the methods.
QString WeightingStandard(Weighting weighting);

// The weighting as a power gain at `hz` (1 at its reference frequency: 1 kHz
// for A, 2 kHz for CCIR-2k; 1 everywhere for none).
double WeightingPower(Weighting weighting, double hz);
// The same in dB.
double WeightingDb(Weighting weighting, double hz);

}  // namespace tonalyx::report
