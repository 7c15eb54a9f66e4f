#pragma once

#include "features/profile/model/user_override.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace wendrake {

// The free-profiles list document. Every field is required unless marked optional; a missing or
// wrongly typed required field makes the whole document unreadable (fromJson throws
// std::runtime_error naming it); fields not listed are ignored.

struct StringByLocale {
    QString en;
    QString fa;
    static StringByLocale fromJson(const nlohmann::json &object);
    nlohmann::ordered_json toJson() const;
    // The Persian text for the locale "fa", else the English one.
    const QString &of(bool persian) const { return persian ? fa : en; }
    bool operator==(const StringByLocale &) const = default;
};

struct ListOfStringByLocale {
    QStringList en;
    QStringList fa;
    static ListOfStringByLocale fromJson(const nlohmann::json &object);
    nlohmann::ordered_json toJson() const;
    const QStringList &of(bool persian) const { return persian ? fa : en; }
    bool operator==(const ListOfStringByLocale &) const = default;
};

struct FreeProfile {
    // Region names as the region option stores them; empty means every region.
    QStringList region;
    StringByLocale title;
    QString sublink;
    ListOfStringByLocale tags;
    // Markdown terms to accept before the profile is added.
    StringByLocale consent;
    // "warp_over_proxies", "psiphon_over_proxies", "fragment"; others are ignored.
    std::optional<QStringList> neededFeatures;

    static FreeProfile fromJson(const nlohmann::json &object);
    nlohmann::ordered_json toJson() const;
    bool needs(const char *feature) const;
    bool operator==(const FreeProfile &) const = default;
};

struct FreeProfilesModel {
    std::vector<FreeProfile> profiles;
    static FreeProfilesModel fromJson(const nlohmann::json &object);
    nlohmann::ordered_json toJson() const;
    bool operator==(const FreeProfilesModel &) const = default;
};

// Whether a free profile's link may be added: an http or https address with a host.
bool freeProfileLinkAccepted(const QString &sublink);

// The override a free profile is added with: its title as name, updated every 12 hours, the
// extra-security hop and fragment its features ask for.
UserOverride freeProfileUserOverride(const FreeProfile &profile, bool persian);

} // namespace wendrake
