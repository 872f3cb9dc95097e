// A glitch hunt's sink that writes each event's snippet as a WAVE file
// ("glitch-0001-drop.wav", "glitch-0002-level-step.wav", ...) into a folder,
// keeping at most a given number of them, and hands each event on with the
// path of its file. Runs on the hunt's thread (inside Feed and Finish).
#pragma once

#include "files/snippet_files.h"
#include "measurements/glitch/glitch_hunt.h"

#include <QString>

#include <functional>

namespace tonalyx::measurements {

class GlitchSnippetWriter : public GlitchSink {
  public:
    // `next` gets every event with its snippet file's path: empty when the
    // event has no snippet or its file could not be written.
    using Next = std::function<void(const GlitchEvent&, const QString&)>;

    GlitchSnippetWriter(const QString& folder, int keep, Next next);

    void OnGlitch(const GlitchEvent& event, const GlitchSnippet* snippet) override;

    // Snippet files deleted to stay within `keep`.
    int64_t Dropped() const { return files_.Dropped(); }
    // The snippet files still kept, oldest first.
    const std::deque<QString>& Kept() const { return files_.Kept(); }
    // Why the first snippet that could not be written was not; empty if all were.
    const QString& Failure() const { return failure_; }

  private:
    files::SnippetFiles files_;
    Next next_;
    QString failure_;
};

}  // namespace tonalyx::measurements
