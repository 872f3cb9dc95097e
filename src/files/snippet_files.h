// WAVE files of the sound around glitch-hunt events: each written whole with
// libsndfile (32-bit float, any rate and channel count) under a temporary
// name and then renamed, so a file that exists is complete; at most `keep` of
// them in the folder, the oldest deleted (and counted) to make room. Runs on
// the thread that receives the events, never the pump's.
#pragma once

#include <QString>

#include <cstdint>
#include <deque>

namespace tonalyx::files {

class SnippetFiles {
  public:
    // The folder must exist; keep >= 1.
    SnippetFiles(const QString& folder, int keep);

    // Writes `frames` interleaved frames of `channels` samples (full scale
    // 1.0) at `sampleRate` as FOLDER/STEM.wav. The file's path, or an empty
    // string and a one-line reason in *error (nothing is left behind).
    QString Write(const QString& stem, const float* samples, int64_t frames, int channels,
                  int sampleRate, QString* error);

    // Files deleted to stay within `keep`.
    int64_t Dropped() const { return dropped_; }
    // The files written and still kept, oldest first.
    const std::deque<QString>& Kept() const { return kept_; }

  private:
    QString folder_;
    int keep_;
    std::deque<QString> kept_;
    int64_t dropped_ = 0;
};

}  // namespace tonalyx::files
