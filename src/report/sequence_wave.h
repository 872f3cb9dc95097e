// WAVE files of the report's signals through libsndfile: 16-bit PCM with
// the plain header; 24-bit PCM, 32-bit float and more than two channels with
// the extensible one. The file is written whole or not at all. Any thread.
#pragma once

#include "report/test_sequence.h"

#include <QString>

#include <span>
#include <vector>

namespace tonalyx::report {

// Writes `channels` (full scale 1.0, equal lengths, values already on the
// format's steps) at `rate` in `format`. False with a one-line reason.
bool WriteWave(const QString& path, const std::vector<std::span<const double>>& channels, int rate,
               SampleFormat format, QString* error);

// The two channels of `signal`.
bool WriteStereoWave(const QString& path, const StereoSignal& signal, SampleFormat format,
                     QString* error);

}  // namespace tonalyx::report
