/*
 * Implements the profile model's copy-with updates, log text and hashing. Each copyWith copies the
 * value and then applies the Changes fields through the apply overloads: a plain optional replaces
 * its field only when set, while a Value replaces it whenever present, so a present none can empty
 * an optional field. ProfileEntity forwards its common accessors and copyWith to whichever variant
 * it holds via std::visit. toString and qHash read the same fields, and toString passes every URL
 * through urlForLogs so that logs keep only scheme and host.
 */
#include "features/profile/model/profile_entity.h"

#include "features/profile/model/profile_override.h"

#include <QHashFunctions>
#include <QUrl>

#include <algorithm>

namespace wendrake {

namespace {

// With a plain optional, none means "keep the field", which is why name, lastUpdate, id, active
// and pinned cannot be emptied.
template <typename T> void apply(T &field, const std::optional<T> &change)
{
    if (change)
        field = *change;
}
// A Value tells an absent change from a present none; a present none is assigned as is, clearing
// an optional field.
template <typename T> void apply(T &field, const Value<T> &change)
{
    if (change.present())
        field = change.value();
}

// The fields both variants have; every Changes type names them alike.
template <typename P, typename C> void applyCommon(P &p, const C &c)
{
    apply(p.id, c.id);
    apply(p.active, c.active);
    apply(p.name, c.name);
    apply(p.lastUpdate, c.lastUpdate);
    apply(p.populatedHeaders, c.populatedHeaders);
    apply(p.userOverride, c.userOverride);
    apply(p.pinned, c.pinned);
}

QString fieldText(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
QString fieldText(const IsoDateTime &v)
{
    return v.toIsoString();
}
template <typename T> QString fieldText(const std::optional<T> &v)
{
    if (!v)
        return QStringLiteral("null");
    // Types with their own toString use it; any other inner type falls back to the fieldText
    // overloads above.
    if constexpr (requires { v->toString(); })
        return v->toString();
    else
        return fieldText(*v);
}
QString fieldText(const std::optional<ProfileHeaders> &v)
{
    // The dump is compact (indent -1), and the replace handler puts U+FFFD in place of invalid
    // UTF-8 instead of throwing.
    return v ? QString::fromStdString(v->dump(-1, ' ', false, ProfileHeaders::error_handler_t::replace))
             : QStringLiteral("null");
}
QString showUrl(const std::optional<QString> &v)
{
    return v ? urlForLogs(*v) : QStringLiteral("null");
}

size_t hashOf(const std::optional<ProfileHeaders> &headers, size_t seed)
{
    // The key set only: numbers that compare equal in JSON (1 and 1.0) may hash apart.
    if (!headers)
        return seed ^ 0x5bd1e995u;
    if (headers->is_object())
        for (const auto &[key, value] : headers->items())
            seed = qHashMulti(seed, QByteArray::fromStdString(key));
    return seed;
}
size_t hashOf(const IsoDateTime &v, size_t seed)
{
    // The instant's tick count and the UTC flag are both mixed in.
    return qHashMulti(seed, v.instant.time_since_epoch().count(), v.isUtc);
}
template <typename T> size_t hashOf(const std::optional<T> &v, size_t seed)
{
    // A none mixes in a fixed constant rather than leaving the seed unchanged.
    return v ? qHashMulti(seed, *v) : seed ^ 0x9e3779b9u;
}

} // namespace

QString ProfileOptions::toString() const
{
    return QStringLiteral("ProfileOptions(updateInterval: %1s)")
        .arg(std::chrono::duration_cast<std::chrono::seconds>(updateInterval).count());
}

double SubscriptionInfo::ratio() const
{
    // In doubles: two large 64-bit counters may not add up in an integer.
    const double used = double(upload) + double(download);
    if (total <= 0)
        return used > 0 ? 1.0 : 0.0;
    return std::clamp(used / double(total), 0.0, 1.0);
}

bool SubscriptionInfo::isExpired(std::chrono::system_clock::time_point now) const
{
    // An expiry exactly at now already counts as expired.
    return expire.instant <= now;
}

std::chrono::microseconds SubscriptionInfo::remaining(std::chrono::system_clock::time_point now) const
{
    // now is truncated to microseconds so that the difference comes out in the field's unit.
    return expire.instant - std::chrono::time_point_cast<std::chrono::microseconds>(now);
}

QString SubscriptionInfo::toString() const
{
    return QStringLiteral("SubscriptionInfo(upload: %1, download: %2, total: %3, expire: %4)")
        .arg(upload)
        .arg(download)
        .arg(total)
        .arg(expire.toIsoString());
}

RemoteProfileEntity RemoteProfileEntity::copyWith(const Changes &c) const
{
    // The copy keeps every field that the Changes leave out; each apply touches only its own
    // field, so their order does not matter.
    RemoteProfileEntity p = *this;
    applyCommon(p, c);
    apply(p.url, c.url);
    apply(p.options, c.options);
    apply(p.subInfo, c.subInfo);
    apply(p.webPageUrl, c.webPageUrl);
    apply(p.supportUrl, c.supportUrl);
    return p;
}

LocalProfileEntity LocalProfileEntity::copyWith(const Changes &c) const
{
    // A local profile has only the common fields.
    LocalProfileEntity p = *this;
    applyCommon(p, c);
    return p;
}

// Each generated accessor visits the variant; the reference return types point into m_value and
// live only as long as this entity.
#define WENDRAKE_COMMON_FIELD(Type, field)                                                                             \
    Type ProfileEntity::field() const                                                                                  \
    {                                                                                                                  \
        return std::visit([](const auto &p) -> Type { return p.field; }, m_value);                                     \
    }
WENDRAKE_COMMON_FIELD(const QString &, id)
WENDRAKE_COMMON_FIELD(bool, active)
WENDRAKE_COMMON_FIELD(const QString &, name)
WENDRAKE_COMMON_FIELD(const IsoDateTime &, lastUpdate)
WENDRAKE_COMMON_FIELD(const std::optional<ProfileHeaders> &, populatedHeaders)
WENDRAKE_COMMON_FIELD(const std::optional<UserOverride> &, userOverride)
WENDRAKE_COMMON_FIELD(bool, pinned)
#undef WENDRAKE_COMMON_FIELD

ProfileEntity ProfileEntity::copyWith(const Changes &c) const
{
    return std::visit(
        [&c](const auto &p) -> ProfileEntity {
            // The copy stays in the same alternative, so a remote profile keeps its url, options
            // and other remote-only fields.
            auto copy = p;
            applyCommon(copy, c);
            return copy;
        },
        m_value);
}

QString ProfileEntity::toString() const
{
    // Multi-argument arg fills the lowest-numbered markers that remain, so the first call fills
    // %1–%9 and the second fills %10–%12.
    if (const auto *r = asRemote())
        return QStringLiteral("ProfileEntity.remote(id: %1, active: %2, name: %3, url: %4, lastUpdate: %5, "
                              "options: %6, subInfo: %7, webPageUrl: %8, supportUrl: %9, populatedHeaders: %10, "
                              "userOverride: %11, pinned: %12)")
            .arg(r->id, fieldText(r->active), r->name, urlForLogs(r->url), fieldText(r->lastUpdate), fieldText(r->options),
                 fieldText(r->subInfo), showUrl(r->webPageUrl), showUrl(r->supportUrl))
            .arg(fieldText(r->populatedHeaders), fieldText(r->userOverride), fieldText(r->pinned));
    // Not remote means local: the variant has just these two alternatives.
    const auto &l = *asLocal();
    return QStringLiteral("ProfileEntity.local(id: %1, active: %2, name: %3, lastUpdate: %4, populatedHeaders: %5, "
                          "userOverride: %6, pinned: %7)")
        .arg(l.id, fieldText(l.active), l.name, fieldText(l.lastUpdate), fieldText(l.populatedHeaders), fieldText(l.userOverride),
             fieldText(l.pinned));
}

size_t qHash(const ProfileEntity &profile, size_t seed)
{
    // The type index comes first, so a remote and a local profile with identical common fields
    // still hash apart.
    seed = qHashMulti(seed, int(profile.type()), profile.id(), profile.active(), profile.name(), profile.pinned());
    seed = hashOf(profile.lastUpdate(), seed);
    seed = hashOf(profile.populatedHeaders(), seed);
    seed = hashOf(profile.userOverride(), seed);
    if (const auto *r = profile.asRemote()) {
        seed = qHashMulti(seed, r->url);
        seed = r->options ? qHashMulti(seed, r->options->updateInterval.count()) : seed ^ 0x27d4eb2du;
        // An absent subInfo leaves the seed untouched, while absent options mix in a constant.
        if (r->subInfo)
            seed = hashOf(r->subInfo->expire,
                          qHashMulti(seed, r->subInfo->upload, r->subInfo->download, r->subInfo->total));
        seed = hashOf(r->webPageUrl, seed);
        seed = hashOf(r->supportUrl, seed);
    }
    return seed;
}

QString urlForLogs(const QString &url)
{
    if (url.isEmpty())
        return url;
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.host().isEmpty())
        return QStringLiteral("…");
    return parsed.scheme() + QStringLiteral("://") + parsed.host(QUrl::FullyEncoded);
}

QString ProfileEntity::profileOverride() const
{
    const auto &headers = populatedHeaders();
    // The sorted nlohmann::json is copied into an ordered_json for ProfileOverride::build, so the
    // keys arrive in sorted order.
    std::optional<nlohmann::ordered_json> ordered;
    if (headers)
        ordered = nlohmann::ordered_json(*headers);
    return ProfileOverride::build(ordered, userOverride());
}

} // namespace wendrake
