/*
 * Converts the profile-list sort key and direction to and from their stored names, and to display
 * labels through Translations. The readers accept only the exact, case-sensitive words and return
 * none for anything else. The writers map every value to one of those words.
 */
#include "features/profile/model/profiles_sort.h"

#include "core/localization/translations.h"

namespace wendrake {

QString profilesSortName(ProfilesSort sort)
{
    // Any value other than name writes lastUpdate, so both names round-trip through
    // profilesSortFromName.
    return sort == ProfilesSort::name ? QStringLiteral("name") : QStringLiteral("lastUpdate");
}

std::optional<ProfilesSort> profilesSortFromName(const QString &name)
{
    if (name == QLatin1String("lastUpdate"))
        return ProfilesSort::lastUpdate;
    if (name == QLatin1String("name"))
        return ProfilesSort::name;
    return std::nullopt;
}

QString sortModeName(SortMode mode)
{
    return mode == SortMode::descending ? QStringLiteral("descending") : QStringLiteral("ascending");
}

std::optional<SortMode> sortModeFromName(const QString &name)
{
    if (name == QLatin1String("ascending"))
        return SortMode::ascending;
    if (name == QLatin1String("descending"))
        return SortMode::descending;
    return std::nullopt;
}

QString present(ProfilesSort sort, const Translations &t)
{
    return sort == ProfilesSort::name ? t.dialogs.sortProfiles.sort.name() : t.dialogs.sortProfiles.sort.lastUpdate();
}

QString directionLabel(ProfilesSort sort, const Translations &t, SortMode mode)
{
    if (sort == ProfilesSort::name)
        return mode == SortMode::ascending ? QStringLiteral("A → Z") : QStringLiteral("Z → A");
    // For the update time, descending means newest first and ascending means oldest first.
    return mode == SortMode::descending ? t.dialogs.sortProfiles.direction.newestFirst()
                                        : t.dialogs.sortProfiles.direction.oldestFirst();
}

} // namespace wendrake
