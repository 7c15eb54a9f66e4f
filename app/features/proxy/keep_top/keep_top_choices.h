#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace wendrake {

class Translations;

// The value the keep-top dialog opens at: the profile's keep when it is -2 or below the count,
// else 5.
int keepTopPreselect(int keep, int count);
// 3, 5, 10, 20, 50 and 100 below the count, with `keep` when it lies in 1..count-1, ascending.
QList<int> keepTopChoices(int count, int keep);
// "Keep the n fastest", "Use all n" or "Keep working ones", then the chosen regions' flags.
QString keepTopLabel(const Translations &t, int keep, int count, const QStringList &chosen);

// The dots and the figure beside them.
struct KeepTopFigures {
    int kept = 0;
    QString text;
    // Working ones: the dots shimmer (unless motion is reduced).
    bool shimmer = false;
};
KeepTopFigures keepTopFigures(int keep, int count);

// The dots of KeepTopDots: min(total, 16) of which min(kept, 16) are lit, and "+<total-16>".
struct KeepTopDotsShape {
    int dots = 0;
    int lit = 0;
    QString more;
};
KeepTopDotsShape keepTopDots(int kept, int total);

// The codes of the region menu for a search text: see the keep-top dialog's region pill.
QStringList regionCandidates(const QString &query, const QStringList &profileCodes, const QSet<QString> &chosen);
// The flags of the codes joined by one blank.
QString flagsOf(const QStringList &codes);
// The popular codes, in order.
const QStringList &popularCountryCodes();

} // namespace wendrake
