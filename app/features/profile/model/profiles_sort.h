#pragma once

#include <QString>

#include <optional>

namespace wendrake {

class Translations;

// The sort key of the profile list, and its direction.
enum class ProfilesSort { lastUpdate, name };
enum class SortMode { ascending, descending };

QString profilesSortName(ProfilesSort sort);
std::optional<ProfilesSort> profilesSortFromName(const QString &name);
QString sortModeName(SortMode mode);
std::optional<SortMode> sortModeFromName(const QString &name);

QString present(ProfilesSort sort, const Translations &t);
// "A → Z" / "Z → A" for names (not translated); newest or oldest first for the update time.
QString directionLabel(ProfilesSort sort, const Translations &t, SortMode mode);

} // namespace wendrake
