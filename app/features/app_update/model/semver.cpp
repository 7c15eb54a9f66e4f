/*
 * Parses versions and orders them by Semantic Versioning precedence. parse removes the build
 * metadata, then the pre-release, then reads exactly three core numbers. operator<=> compares the
 * core numbers first and then the pre-release identifiers, one by one, through compareIdentifier.
 */
#include "features/app_update/model/semver.h"

#include <algorithm>

namespace wendrake {

namespace {

bool isIdentifierChar(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-';
}

bool isDigits(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A numeric part: digits, no leading zero, within 64 bits.
std::optional<quint64> numberOf(const QString &text)
{
    // "007" is refused. A number that does not fit 64 bits, such as 18446744073709551616, makes
    // toULongLong fail and also gives none.
    if (!isDigits(text) || (text.size() > 1 && text.front() == u'0'))
        return std::nullopt;
    bool ok = false;
    const quint64 value = text.toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<QStringList> identifiersOf(const QString &text, bool numbersStrict)
{
    const QStringList parts = text.split(u'.');
    for (const QString &part : parts) {
        if (part.isEmpty() || !std::all_of(part.begin(), part.end(), isIdentifierChar))
            return std::nullopt;
        // The leading-zero rule applies only to pre-release identifiers; build metadata may
        // contain "001".
        if (numbersStrict && isDigits(part) && part.size() > 1 && part.front() == u'0')
            return std::nullopt;
    }
    return parts;
}

std::strong_ordering compareIdentifier(const QString &a, const QString &b)
{
    const bool an = isDigits(a), bn = isDigits(b);
    if (an && bn) {
        // Without leading zeros the longer number is the larger one; no overflow on long ones.
        if (a.size() != b.size())
            return a.size() <=> b.size();
        // Numbers of equal length have no leading zeros, so text order matches numeric order.
        // Comparing "2" with "11" ends at the length check, since 1 is less than 2.
        return a.compare(b) <=> 0;
    }
    if (an != bn)
        return an ? std::strong_ordering::less : std::strong_ordering::greater;
    // Every identifier character is ASCII, so this follows ASCII code order, and "Z" sorts before
    // "a".
    return a.compare(b, Qt::CaseSensitive) <=> 0;
}

} // namespace

std::optional<SemVer> SemVer::parse(const QString &text)
{
    QString rest = text;
    SemVer out;
    // '+' is split off first because build metadata may itself contain '-'. "1.0.0+b-1" gives the
    // build "b-1" and no pre-release. Later dashes stay inside the pre-release, so "1.0.0-rc-1"
    // gives ["rc-1"].
    if (const qsizetype plus = rest.indexOf(u'+'); plus >= 0) {
        auto build = identifiersOf(rest.mid(plus + 1), false);
        if (!build)
            return std::nullopt;
        out.build = *build;
        rest.truncate(plus);
    }
    if (const qsizetype dash = rest.indexOf(u'-'); dash >= 0) {
        auto pre = identifiersOf(rest.mid(dash + 1), true);
        if (!pre)
            return std::nullopt;
        out.preRelease = *pre;
        rest.truncate(dash);
    }
    const QStringList core = rest.split(u'.');
    if (core.size() != 3)
        return std::nullopt;
    const auto major = numberOf(core[0]), minor = numberOf(core[1]), patch = numberOf(core[2]);
    if (!major || !minor || !patch)
        return std::nullopt;
    out.major = *major;
    out.minor = *minor;
    out.patch = *patch;
    return out;
}

std::strong_ordering SemVer::operator<=>(const SemVer &other) const
{
    if (const auto c = std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch); c != 0)
        return c;
    // When either side has no pre-release, that side ranks higher, because true is greater than
    // false. When both lack one, they are equal.
    if (preRelease.isEmpty() || other.preRelease.isEmpty())
        return preRelease.isEmpty() <=> other.preRelease.isEmpty();
    const qsizetype n = std::min(preRelease.size(), other.preRelease.size());
    for (qsizetype i = 0; i < n; ++i)
        if (const auto c = compareIdentifier(preRelease[i], other.preRelease[i]); c != 0)
            return c;
    // When all shared identifiers are equal, the longer list wins. So 1.0.0-alpha < 1.0.0-alpha.1,
    // and 1.0.0-beta.2 < 1.0.0-beta.11 by the numeric rule.
    return preRelease.size() <=> other.preRelease.size();
}

} // namespace wendrake
