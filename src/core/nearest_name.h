// The name meant by a mistyped one, for "did you mean ...?" hints on the
// command line. Any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace tonalyx {

// The candidate nearest to `typed`, ignoring case: the one that `typed` is
// a unique beginning of, else the one fewest edits away (an edit being one
// character put in, taken out, changed, or two neighbours swapped) when that
// is at most a third of its length (at least 1). Empty when none is near
// enough or two are equally near.
QString NearestName(const QString& typed, const QStringList& candidates);

// "; did you mean `PREFIX NEAREST`?" for the nearest of `candidates` to
// `typed` (prefix "--" for options), or empty when none is near enough.
QString DidYouMean(const QString& typed, const QStringList& candidates,
                   const QString& prefix = QString());

}  // namespace tonalyx
