#pragma once

// The profile store's view of the connection: the options it validates with, and the running
// profile's override it sends again after validating another profile.

#include "core/provider/provider.h"
#include "features/profile/data/profile_repository.h"

#include <QPointer>

namespace wendrake {

class ConnectionProfileOptions : public ProfileConnectionOptions {
public:
    explicit ConnectionProfileOptions(ProviderContainer &container) : m_container(&container) {}

    QCoro::Task<std::expected<SingboxConfigOption, ConfigOptionFailure>>
    fullOptionsOverrided(QString overrideJson) override;
    // The active profile's override while the connection runs; it is the profile the core holds.
    std::optional<QString> runningProfileOverride() const override;

private:
    QPointer<ProviderContainer> m_container;
};

} // namespace wendrake
