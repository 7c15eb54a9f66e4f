/*
 * Maps the two stored enums to and from their value names. Decoding is exact and case-sensitive,
 * and an unknown name gives nullopt rather than a default.
 */
#include "core/db/converters.h"

namespace wendrake {

QString profileTypeName(ProfileType type)
{
    // Any value other than remote encodes as "local".
    return type == ProfileType::remote ? QStringLiteral("remote") : QStringLiteral("local");
}

std::optional<ProfileType> profileTypeFromName(const QString &name)
{
    if (name == u"remote")
        return ProfileType::remote;
    if (name == u"local")
        return ProfileType::local;
    return std::nullopt;
}

QString appProxyModeName(AppProxyMode mode)
{
    return mode == AppProxyMode::include ? QStringLiteral("include") : QStringLiteral("exclude");
}

std::optional<AppProxyMode> appProxyModeFromName(const QString &name)
{
    if (name == u"include")
        return AppProxyMode::include;
    if (name == u"exclude")
        return AppProxyMode::exclude;
    return std::nullopt;
}

} // namespace wendrake
