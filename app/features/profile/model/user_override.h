#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>

namespace wendrake {

enum class UserAdminPreference { unset, preferAdmin, preferNoAdmin };

// The JSON word of a preference ("unset", "preferAdmin", "preferNoAdmin").
QString userAdminPreferenceName(UserAdminPreference value);
std::optional<UserAdminPreference> userAdminPreferenceFromName(const QString &name);

// The user's per-profile choices, stored as JSON in the profile row. Empty optionals are written as
// null. Value semantics: a copy never shares its lists with the original.
struct UserOverride {
    static constexpr int currentVersion = 3;

    int version = currentVersion;
    std::optional<QString> name;
    bool isAutoUpdateDisable = false;
    // Hours between automatic updates.
    std::optional<int> updateInterval;
    // A chain mode key such as "warp" or "psiphon".
    std::optional<QString> extraSecurity;
    std::optional<bool> enableFragment;
    std::optional<int> keepTop;
    std::optional<bool> keepTopQuick;
    std::optional<QStringList> keepTopCountries;
    std::optional<QStringList> keepTopPinned;
    std::optional<QStringList> keepTags;
    UserAdminPreference adminPreference = UserAdminPreference::unset;

    // The twelve keys in declaration order.
    nlohmann::ordered_json toJson() const;
    QString toStr() const;

    // Reads a migrated object; a value of the wrong type fails the whole read.
    static std::expected<UserOverride, QString> fromJson(const nlohmann::json &object);
    // None gives none; otherwise the text must be a JSON object, which is migrated and then read.
    static std::expected<std::optional<UserOverride>, QString> fromStr(const std::optional<QString> &text);
    // Brings a stored object of an older (or unknown) version to the current layout, in place.
    static std::expected<void, QString> migrate(nlohmann::json &object);

    // "UserOverride(version: 3, name: null, ...)"; for logs.
    QString toString() const;
    bool operator==(const UserOverride &) const = default;
};

size_t qHash(const UserOverride &value, size_t seed = 0);

} // namespace wendrake
