#pragma once

#include "core/db/converters.h"
#include "core/db/value.h"
#include "features/profile/model/user_override.h"
#include "singbox/model/iso_date_time.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <variant>

namespace wendrake {

// How often a remote profile is downloaded again.
struct ProfileOptions {
    std::chrono::microseconds updateInterval{};
    QString toString() const;
    bool operator==(const ProfileOptions &) const = default;
};

// Traffic and expiry as the subscription reports them.
struct SubscriptionInfo {
    std::int64_t upload = 0;
    std::int64_t download = 0;
    std::int64_t total = 0;
    IsoDateTime expire;

    // (upload + download) / total, clamped to 0..1; a total of 0 or less gives 1 once anything was used.
    double ratio() const;
    bool isExpired() const { return isExpired(std::chrono::system_clock::now()); }
    bool isExpired(std::chrono::system_clock::time_point now) const;
    // Negative once expired.
    std::chrono::microseconds remaining() const { return remaining(std::chrono::system_clock::now()); }
    std::chrono::microseconds remaining(std::chrono::system_clock::time_point now) const;

    QString toString() const;
    bool operator==(const SubscriptionInfo &) const = default;
};

// Header values collected at the last download, keyed by header name: a JSON object. nlohmann keeps
// object keys sorted, so equality does not depend on the order they arrived in.
using ProfileHeaders = nlohmann::json;

struct RemoteProfileEntity {
    QString id;
    bool active = false;
    QString name;
    QString url;
    IsoDateTime lastUpdate;
    std::optional<ProfileOptions> options;
    std::optional<SubscriptionInfo> subInfo;
    std::optional<QString> webPageUrl;
    std::optional<QString> supportUrl;
    std::optional<ProfileHeaders> populatedHeaders;
    std::optional<UserOverride> userOverride;
    bool pinned = false;

    // Absent fields keep their value; a present none empties an optional field. name and lastUpdate
    // cannot be emptied: none keeps them.
    struct Changes {
        std::optional<QString> id{};
        std::optional<bool> active{};
        std::optional<QString> name{};
        std::optional<QString> url{};
        std::optional<IsoDateTime> lastUpdate{};
        Value<std::optional<ProfileOptions>> options{};
        Value<std::optional<SubscriptionInfo>> subInfo{};
        Value<std::optional<QString>> webPageUrl{};
        Value<std::optional<QString>> supportUrl{};
        Value<std::optional<ProfileHeaders>> populatedHeaders{};
        Value<std::optional<UserOverride>> userOverride{};
        std::optional<bool> pinned{};
    };
    RemoteProfileEntity copyWith(const Changes &changes) const;

    bool operator==(const RemoteProfileEntity &) const = default;
};

struct LocalProfileEntity {
    QString id;
    bool active = false;
    QString name;
    IsoDateTime lastUpdate;
    std::optional<ProfileHeaders> populatedHeaders;
    std::optional<UserOverride> userOverride;
    bool pinned = false;

    struct Changes {
        std::optional<QString> id{};
        std::optional<bool> active{};
        std::optional<QString> name{};
        std::optional<IsoDateTime> lastUpdate{};
        Value<std::optional<ProfileHeaders>> populatedHeaders{};
        Value<std::optional<UserOverride>> userOverride{};
        std::optional<bool> pinned{};
    };
    LocalProfileEntity copyWith(const Changes &changes) const;

    bool operator==(const LocalProfileEntity &) const = default;
};

// A profile: a subscription kept up to date (remote) or a configuration the user supplied (local).
class ProfileEntity {
public:
    using Variant = std::variant<RemoteProfileEntity, LocalProfileEntity>;

    ProfileEntity(RemoteProfileEntity remote) : m_value(std::move(remote)) {}
    ProfileEntity(LocalProfileEntity local) : m_value(std::move(local)) {}
    static ProfileEntity remote(RemoteProfileEntity value) { return ProfileEntity(std::move(value)); }
    static ProfileEntity local(LocalProfileEntity value) { return ProfileEntity(std::move(value)); }

    const Variant &value() const { return m_value; }
    ProfileType type() const { return m_value.index() == 0 ? ProfileType::remote : ProfileType::local; }
    const RemoteProfileEntity *asRemote() const { return std::get_if<RemoteProfileEntity>(&m_value); }
    const LocalProfileEntity *asLocal() const { return std::get_if<LocalProfileEntity>(&m_value); }

    // The fields both variants have.
    const QString &id() const;
    bool active() const;
    const QString &name() const;
    const IsoDateTime &lastUpdate() const;
    const std::optional<ProfileHeaders> &populatedHeaders() const;
    const std::optional<UserOverride> &userOverride() const;
    bool pinned() const;
    // The per-profile override of the stored headers and the user's choices (a JSON object text).
    QString profileOverride() const;

    // The common fields of either variant, with the same absent/none rules as the variants' own.
    struct Changes {
        std::optional<QString> id{};
        std::optional<bool> active{};
        std::optional<QString> name{};
        std::optional<IsoDateTime> lastUpdate{};
        Value<std::optional<ProfileHeaders>> populatedHeaders{};
        Value<std::optional<UserOverride>> userOverride{};
        std::optional<bool> pinned{};
    };
    ProfileEntity copyWith(const Changes &changes) const;

    // "ProfileEntity.remote(id: …, …)" for logs. URLs show only their scheme and host: the rest of a
    // subscription link usually carries the subscriber's token.
    QString toString() const;
    bool operator==(const ProfileEntity &) const = default;

private:
    Variant m_value;
};

size_t qHash(const ProfileEntity &profile, size_t seed = 0);

// "https://example.com" of a URL; the empty text stays empty and anything without a host shows as "…".
QString urlForLogs(const QString &url);

} // namespace wendrake
