#pragma once

#include "core/provider/provider.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/model/profile_entity.h"

#include <optional>

namespace wendrake {

// The active profile, or none; follows the database.
extern const StreamProvider<std::optional<ProfileEntity>> activeProfileProvider;
// Whether any profile is stored; follows the database.
extern const StreamProvider<bool> hasAnyProfileProvider;

} // namespace wendrake
