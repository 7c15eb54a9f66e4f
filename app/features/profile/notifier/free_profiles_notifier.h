#pragma once

#include "core/preferences/preferences_notifier.h"
#include "core/provider/provider.h"
#include "features/profile/add/model/free_profile_model.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace wendrake {

struct FreeProfileList {
    std::vector<FreeProfile> profiles;
    bool operator==(const FreeProfileList &) const = default;
};

// The address of the public free-profiles document (a build setting).
extern const Provider<QString> freeProfilesAddressProvider;
// Loaded through the core first, then through the HTTP client.
extern const AsyncProvider<FreeProfileList> freeProfilesNotifierProvider;
// The entries meant for the user's region or for every region, in document order.
extern const AsyncProvider<FreeProfileList> freeProfilesFilteredByRegionProvider;

} // namespace wendrake
