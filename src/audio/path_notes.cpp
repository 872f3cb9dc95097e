// Joining the streams' path notes (see path_notes.h).
#include "path_notes.h"

#include <QStringList>

namespace tonalyx::audio {

QString JoinedPathNotes(WaveStream& output, WaveStream& input) {
    const QStringList played = output.PathNote().split(QStringLiteral("; "), Qt::SkipEmptyParts);
    const QStringList recorded = input.PathNote().split(QStringLiteral("; "), Qt::SkipEmptyParts);
    // Each stream's own words first, then those both carry.
    QStringList own, shared;
    for (const QString& part : played + recorded) {
        QStringList& list = played.contains(part) && recorded.contains(part) ? shared : own;
        if (!list.contains(part)) list << part;
    }
    return (own + shared).join(QStringLiteral(", "));
}

}  // namespace tonalyx::audio
