/*
 * Turns a profile's keep value and proxy count into what the keep-top dialog and its button show:
 * the preselected keep, the menu of keep sizes, the label, the figure beside the dots and the dots
 * themselves. Across these functions a keep of -2 means keeping the answering proxies, 1..count-1
 * means keeping that many, and any other negative means using all of them. regionCandidates builds
 * the region menu from three sources: the profile's codes, the popular codes and every known code.
 * A search text narrows that menu to the codes that match it.
 */
#include "features/proxy/keep_top/keep_top_choices.h"

#include "core/localization/translations.h"
#include "features/proxy/keep_top/country_names.h"
#include "features/proxy/keep_top/keep_top_profile.h"

#include <QVariantMap>

#include <algorithm>

namespace wendrake {

namespace {

// Dots past this many are not drawn; keepTopDots reports the rest as a "+n" text.
constexpr int kMostDots = 16;
// A search lists no more than this many region codes.
constexpr int kMostMatches = 30;

QVariantMap oneParam(const char *name, int value)
{
    return {{QString::fromLatin1(name), value}};
}

} // namespace

// Example: keep 7 with count 20 stays 7, but keep 20 with count 20 or keep -1 opens at 5.
int keepTopPreselect(int keep, int count)
{
    return keep == -2 || (keep >= 1 && keep < count) ? keep : 5;
}

// Example: count 12 and keep 7 give 3, 5, 10 from the table, then 7 is added and sorting yields 3,
// 5, 7, 10.
QList<int> keepTopChoices(int count, int keep)
{
    QList<int> out;
    for (const int n : {3, 5, 10, 20, 50, 100})
        if (n < count)
            out << n;
    if (keep >= 1 && keep < count && !out.contains(keep))
        out << keep;
    std::sort(out.begin(), out.end());
    return out;
}

QString keepTopLabel(const Translations &t, int keep, int count, const QStringList &chosen)
{
    QString label;
    if (keep == -2)
        label = t.text(QStringLiteral("dialogs.keepTop.keepAnswering"));
    else if (keep < 0)
        label = t.text(QStringLiteral("dialogs.keepTop.useAll"), oneParam("count", count));
    else
        label = t.text(QStringLiteral("dialogs.keepTop.keep"), oneParam("keep", keep));
    if (!chosen.isEmpty())
        label += QStringLiteral("  ") + flagsOf(chosen);
    return label;
}

KeepTopFigures keepTopFigures(int keep, int count)
{
    KeepTopFigures f;
    // Without a positive keep, every proxy counts as kept, for -2 as well as for use-all.
    f.kept = keep >= 1 ? keep : count;
    if (keep >= 1)
        f.text = QStringLiteral("%1 / %2").arg(keep).arg(count);
    else if (keep == -2)
        f.text = QStringLiteral("? / %1").arg(count);
    else
        f.text = QStringLiteral("%1 / %1").arg(count);
    f.shimmer = keep == -2;
    return f;
}

KeepTopDotsShape keepTopDots(int kept, int total)
{
    KeepTopDotsShape d;
    // Example: total 20 and kept 5 give 16 dots, 5 of them lit, and "+4".
    d.dots = std::clamp(total, 0, kMostDots);
    d.lit = std::clamp(kept, 0, d.dots);
    if (total > kMostDots)
        d.more = QStringLiteral("+%1").arg(total - kMostDots);
    return d;
}

const QStringList &popularCountryCodes()
{
    static const QStringList codes{QStringLiteral("DE"), QStringLiteral("GB"), QStringLiteral("FR"),
                                   QStringLiteral("US"), QStringLiteral("CA"), QStringLiteral("NL"),
                                   QStringLiteral("TR")};
    return codes;
}

QStringList regionCandidates(const QString &query, const QStringList &profileCodes, const QSet<QString> &chosen)
{
    const QString q = query.trimmed().toLower();
    const QStringList &popular = popularCountryCodes();
    QStringList out;
    QSet<QString> seen;
    // `seen` keeps each code at its first place, so a code found in several sources is listed
    // once.
    const auto add = [&](const QString &code) {
        if (!seen.contains(code)) {
            seen.insert(code);
            out << code;
        }
    };
    // With no query, chosen codes found neither in the profile nor among the popular ones come
    // first, sorted, so a choice stays visible; then the profile's codes, then the popular ones.
    if (q.isEmpty()) {
        QStringList extra;
        for (const QString &code : chosen)
            if (!profileCodes.contains(code) && !popular.contains(code))
                extra << code;
        std::sort(extra.begin(), extra.end());
        for (const QString &code : extra)
            add(code);
        for (const QString &code : profileCodes)
            add(code);
        for (const QString &code : popular)
            add(code);
        return out;
    }
    // A code matches when the query equals it, when its name from countryNameOrCode contains the
    // query, or when the query is "uk" and the code is GB.
    const auto matches = [&](const QString &code) {
        return q == code.toLower() || countryNameOrCode(code).toLower().contains(q) ||
               (q == QLatin1String("uk") && code == QLatin1String("GB"));
    };
    QStringList candidates;
    for (const QString &code : profileCodes)
        add(code);
    for (const QString &code : popular)
        add(code);
    for (const QString &code : countryCodes())
        add(code);
    // `out` now holds every distinct code in profile, popular, full-list order; it becomes
    // `candidates`, and `out` is refilled with the matches alone, stopping at kMostMatches.
    candidates.swap(out);
    for (const QString &code : candidates) {
        if (out.size() >= kMostMatches)
            break;
        if (matches(code))
            out << code;
    }
    return out;
}

QString flagsOf(const QStringList &codes)
{
    QStringList flags;
    for (const QString &code : codes)
        flags << flagOf(code);
    return flags.join(u' ');
}

} // namespace wendrake
