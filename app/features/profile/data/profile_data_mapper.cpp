/*
 * Converts between stored profile rows and profile entities. Reading decodes the JSON header
 * column and the override column, drops either one that cannot be read with a warning, and builds
 * a local or remote entity according to the row's type. Writing builds either an insert companion
 * with every column of the variant or an update companion with only the columns that may change.
 * The unnamed helpers fill the remote-only columns, so inserts and updates set them the same way.
 */
#include "features/profile/data/profile_data_mapper.h"

#include "core/logger/logger.h"

namespace wendrake {

namespace {

// The free functions here belong to no class, so they reach the infra logger by this name.
Logger &mapperLog()
{
    return infraLogger(QStringLiteral("ProfileEntryMapper"));
}

// Traffic columns of a remote profile; all null without a report.
void putTraffic(ProfileEntriesCompanion &c, const std::optional<SubscriptionInfo> &info)
{
    // All four columns follow the same report, so they are either all filled or all none.
    c.upload = info ? std::optional(info->upload) : std::nullopt;
    c.download = info ? std::optional(info->download) : std::nullopt;
    c.total = info ? std::optional(info->total) : std::nullopt;
    c.expire = info ? std::optional(info->expire) : std::nullopt;
}

std::optional<std::chrono::microseconds> intervalOf(const std::optional<ProfileOptions> &options)
{
    return options ? std::optional(options->updateInterval) : std::nullopt;
}

std::optional<QString> overrideText(const std::optional<UserOverride> &o)
{
    return o ? std::optional(o->toStr()) : std::nullopt;
}

} // namespace

std::optional<ProfileHeaders> decodeProfileHeaders(const std::optional<QString> &column)
{
    if (!column)
        return std::nullopt;
    // No callback, and exceptions are off, so bad JSON gives a discarded value instead of
    // throwing.
    ProfileHeaders decoded = ProfileHeaders::parse(column->toStdString(), nullptr, false);
    if (decoded.is_discarded()) {
        // Only the length is logged, never the stored text.
        mapperLog().warning(QStringLiteral("a profile's saved headers can not be read, left out"),
                            QStringLiteral("not JSON [%1 characters]").arg(column->size()));
        return std::nullopt;
    }
    // Valid JSON that is not an object gives none without a warning; for example, the text "null"
    // that encodeProfileHeaders writes for no headers parses to null and ends here.
    if (!decoded.is_object())
        return std::nullopt;
    return decoded;
}

std::optional<UserOverride> decodeUserOverride(const std::optional<QString> &column)
{
    // The entity keeps its other fields when this column fails.
    auto read = UserOverride::fromStr(column);
    if (!read) {
        mapperLog().warning(QStringLiteral("a profile's saved choices can not be read, left out"), read.error());
        return std::nullopt;
    }
    return *read;
}

QString encodeProfileHeaders(const std::optional<ProfileHeaders> &headers)
{
    // This text reads back as none through the object check in decodeProfileHeaders, so none
    // survives a round trip.
    if (!headers)
        return QStringLiteral("null");
    // Compact output with no indent, non-ASCII kept as is, and invalid UTF-8 replaced instead of
    // throwing.
    return QString::fromStdString(headers->dump(-1, ' ', false, ProfileHeaders::error_handler_t::replace));
}

ProfileEntity ProfileEntryMapper::toEntity(const ProfileEntry &row)
{
    // Both variants carry these two fields, so they are decoded before branching on the type.
    auto headers = decodeProfileHeaders(row.populatedHeaders);
    auto choices = decodeUserOverride(row.userOverride);
    if (row.type == ProfileType::local)
        return LocalProfileEntity{
            row.id, row.active, row.name, row.lastUpdate, std::move(headers), std::move(choices), row.pinned};
    RemoteProfileEntity p;
    p.id = row.id;
    p.active = row.active;
    p.name = row.name;
    // A remote row without a URL gets an empty string.
    p.url = row.url.value_or(QString());
    p.lastUpdate = row.lastUpdate;
    if (row.updateInterval)
        p.options = ProfileOptions{*row.updateInterval};
    // Traffic is rebuilt only when all four columns are present; a partial set gives none.
    if (row.upload && row.download && row.total && row.expire)
        p.subInfo = SubscriptionInfo{*row.upload, *row.download, *row.total, *row.expire};
    p.webPageUrl = row.webPageUrl;
    p.supportUrl = row.supportUrl;
    p.populatedHeaders = std::move(headers);
    p.userOverride = std::move(choices);
    p.pinned = row.pinned;
    return p;
}

ProfileEntriesCompanion ProfileEntityMapper::toInsertEntry(const ProfileEntity &profile)
{
    // The header column is always given as text, "null" when there are no headers.
    ProfileEntriesCompanion c = ProfileEntriesCompanion::insert(
        profile.id(), profile.type(), profile.active(), profile.name(), profile.lastUpdate(),
        {.populatedHeaders = std::optional(encodeProfileHeaders(profile.populatedHeaders())),
         .userOverride = overrideText(profile.userOverride()),
         .pinned = profile.pinned()});
    // Local profiles leave the remote-only columns unset.
    if (const auto *r = profile.asRemote()) {
        c.url = std::optional(r->url);
        c.updateInterval = intervalOf(r->options);
        putTraffic(c, r->subInfo);
        c.webPageUrl = r->webPageUrl;
        c.supportUrl = r->supportUrl;
    }
    return c;
}

ProfileEntriesCompanion ProfileEntityMapper::toUpdateEntry(const ProfileEntity &profile)
{
    // The companion starts empty, so any field not assigned below stays out of the write.
    ProfileEntriesCompanion c;
    c.name = profile.name();
    c.lastUpdate = profile.lastUpdate();
    c.populatedHeaders = std::optional(encodeProfileHeaders(profile.populatedHeaders()));
    c.userOverride = overrideText(profile.userOverride());
    if (const auto *r = profile.asRemote()) {
        c.updateInterval = intervalOf(r->options);
        putTraffic(c, r->subInfo);
        c.webPageUrl = r->webPageUrl;
        c.supportUrl = r->supportUrl;
    }
    return c;
}

} // namespace wendrake
