// Snippet file names from the event's number and kind.
#include "glitch_snippet_writer.h"

#include <utility>

namespace tonalyx::measurements {

GlitchSnippetWriter::GlitchSnippetWriter(const QString& folder, int keep, Next next)
    : files_(folder, keep), next_(std::move(next)) {}

void GlitchSnippetWriter::OnGlitch(const GlitchEvent& event, const GlitchSnippet* snippet) {
    QString path;
    if (snippet && snippet->frames > 0) {
        const std::string_view kind = GlitchKindSlug(event.kind);
        const QString stem =
            QStringLiteral("glitch-%1-%2")
                .arg(event.number, 4, 10, QLatin1Char('0'))
                .arg(QString::fromLatin1(kind.data(), static_cast<qsizetype>(kind.size())));
        QString error;
        path = files_.Write(stem, snippet->samples, snippet->frames, snippet->channels,
                            static_cast<int>(snippet->sampleRate), &error);
        if (path.isEmpty() && failure_.isEmpty()) failure_ = error;
    }
    if (next_) next_(event, path);
}

}  // namespace tonalyx::measurements
