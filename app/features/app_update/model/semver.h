#pragma once

#include <QString>
#include <QStringList>

#include <compare>
#include <optional>

namespace wendrake {

// A version as Semantic Versioning 2.0.0 writes it: major.minor.patch, an optional pre-release
// after "-" and optional build metadata after "+". Build metadata takes no part in precedence.
struct SemVer {
    quint64 major = 0;
    quint64 minor = 0;
    quint64 patch = 0;
    QStringList preRelease;
    QStringList build;

    // None for anything the standard does not allow (leading zeros, empty identifiers, "1.2").
    static std::optional<SemVer> parse(const QString &text);

    // Precedence: the core numbers, then a version without pre-release above one with, then the
    // pre-release identifiers one by one (numbers below words, numbers by value, words by ASCII).
    std::strong_ordering operator<=>(const SemVer &other) const;
    bool operator==(const SemVer &other) const { return (*this <=> other) == 0; }
};

} // namespace wendrake
