// Edit distance with neighbours swapped counting as one edit.
#include "core/nearest_name.h"

#include <algorithm>
#include <vector>

namespace tonalyx {

namespace {

qsizetype EditDistance(const QString& a, const QString& b) {
    const qsizetype n = a.size(), m = b.size();
    // Three rows of the table: two back (for a swap), one back, this one.
    std::vector<qsizetype> before(static_cast<size_t>(m + 1)), last(static_cast<size_t>(m + 1)),
        row(static_cast<size_t>(m + 1));
    for (qsizetype j = 0; j <= m; ++j) last[static_cast<size_t>(j)] = j;
    for (qsizetype i = 1; i <= n; ++i) {
        row[0] = i;
        for (qsizetype j = 1; j <= m; ++j) {
            const auto J = static_cast<size_t>(j);
            const qsizetype change = a[i - 1] == b[j - 1] ? 0 : 1;
            qsizetype best = std::min({last[J] + 1, row[J - 1] + 1, last[J - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                best = std::min(best, before[J - 2] + 1);
            row[J] = best;
        }
        std::swap(before, last);
        std::swap(last, row);
    }
    return last[static_cast<size_t>(m)];
}

}  // namespace

QString NearestName(const QString& typed, const QStringList& candidates) {
    const QString wanted = typed.toLower();
    if (wanted.isEmpty()) return {};
    QStringList beginnings;
    for (const QString& candidate : candidates)
        if (candidate.toLower().startsWith(wanted)) beginnings << candidate;
    if (beginnings.size() == 1) return beginnings.front();

    QString nearest;
    qsizetype nearestDistance = -1;
    bool tie = false;
    for (const QString& candidate : candidates) {
        const qsizetype distance = EditDistance(wanted, candidate.toLower());
        if (distance > std::max<qsizetype>(1, candidate.size() / 3)) continue;
        if (nearestDistance < 0 || distance < nearestDistance) {
            nearest = candidate;
            nearestDistance = distance;
            tie = false;
        } else if (distance == nearestDistance) {
            tie = true;
        }
    }
    return tie ? QString() : nearest;
}

QString DidYouMean(const QString& typed, const QStringList& candidates, const QString& prefix) {
    const QString nearest = NearestName(typed, candidates);
    return nearest.isEmpty() ? QString()
                             : QStringLiteral("; did you mean `%1%2`?").arg(prefix, nearest);
}

}  // namespace tonalyx
