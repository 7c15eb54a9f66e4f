#pragma once

#include "core/provider/async_value.h"
#include "features/profile/details/editable_config.h"
#include "features/profile/model/profile_entity.h"

#include <variant>

namespace wendrake {

// A save's progress: data at rest, loading while a save runs.
using SaveLoadingState = AsyncValue<std::monostate>;

struct ProfileDetailsState {
    SaveLoadingState loadingState = SaveLoadingState::data({});
    ProfileEntity profile;
    AsyncValue<EditableConfig> config;
    bool isDetailsChanged = false;
    // Whether the configuration text was changed since it loaded; an unchanged one is saved as
    // the stored text, never as the reduced document.
    bool isConfigChanged = false;

    struct Changes {
        std::optional<SaveLoadingState> loadingState{};
        std::optional<ProfileEntity> profile{};
        std::optional<AsyncValue<EditableConfig>> config{};
        std::optional<bool> isDetailsChanged{};
        std::optional<bool> isConfigChanged{};
    };
    ProfileDetailsState copyWith(const Changes &c) const
    {
        return ProfileDetailsState{c.loadingState.value_or(loadingState), c.profile.value_or(profile),
                                   c.config.value_or(config), c.isDetailsChanged.value_or(isDetailsChanged),
                                   c.isConfigChanged.value_or(isConfigChanged)};
    }
    bool operator==(const ProfileDetailsState &) const = default;
};

} // namespace wendrake
