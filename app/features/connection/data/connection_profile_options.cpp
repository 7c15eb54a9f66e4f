/*
 * Gives the profile store the connection-side answers it needs. One method reads the config option
 * repository for the fully overridden options; the other reads the running flag and the active
 * profile to give the override the core is using. Only a guarded pointer to the container is held,
 * so both answer with a failure or nothing once the container is gone. The provider at the end
 * builds one instance per container and keeps it alive.
 */
#include "features/connection/data/connection_profile_options.h"

#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/settings/data/config_option_repository.h"

namespace wendrake {

QCoro::Task<std::expected<SingboxConfigOption, ConfigOptionFailure>>
ConnectionProfileOptions::fullOptionsOverrided(QString overrideJson)
{
    if (!m_container)
        co_return std::unexpected(ConfigOptionFailure::unexpected());
    const std::shared_ptr<ConfigOptionRepository> options = m_container->read(configOptionRepositoryProvider);
    // The repository answers synchronously; the result is only wrapped in the coroutine's return.
    co_return options->fullOptionsOverrided(overrideJson);
}

std::optional<QString> ConnectionProfileOptions::runningProfileOverride() const
{
    if (!m_container || !m_container->read(serviceRunningProvider))
        return std::nullopt;
    const AsyncValue<std::optional<ProfileEntity>> active = m_container->read(activeProfileProvider);
    // Nothing is returned while the active profile is still loading, has failed, or is absent.
    if (!active.hasValue() || !*active.value())
        return std::nullopt;
    return (*active.value())->profileOverride();
}

// Declared with the profile store, which must not depend on the connection feature.
const Provider<std::shared_ptr<ProfileConnectionOptions>> profileConnectionOptionsProvider(
    QStringLiteral("profileConnectionOptionsProvider"), Lifetime::keepAlive,
    [](Ref &ref) -> std::shared_ptr<ProfileConnectionOptions> {
        return std::make_shared<ConnectionProfileOptions>(ref.container());
    });

} // namespace wendrake
