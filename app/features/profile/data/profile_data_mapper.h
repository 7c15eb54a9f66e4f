#pragma once

#include "core/db/tables.h"
#include "features/profile/model/profile_entity.h"

namespace wendrake {

// A stored header object; null, other JSON values and unreadable text give none (the last with a warning).
std::optional<ProfileHeaders> decodeProfileHeaders(const std::optional<QString> &column);
// A stored override; one that cannot be read gives none and a warning.
std::optional<UserOverride> decodeUserOverride(const std::optional<QString> &column);
// The stored text of the headers: "null" without any.
QString encodeProfileHeaders(const std::optional<ProfileHeaders> &headers);

// Rows to profiles. A damaged header or override column empties that field only, so one damaged
// profile never hides the list.
struct ProfileEntryMapper {
    static ProfileEntity toEntity(const ProfileEntry &row);
};

struct ProfileEntityMapper {
    // Every column of the variant.
    static ProfileEntriesCompanion toInsertEntry(const ProfileEntity &profile);
    // The columns a download or an edit may change: never id, type, active, url or pinned.
    static ProfileEntriesCompanion toUpdateEntry(const ProfileEntity &profile);
};

} // namespace wendrake
