#pragma once

#include "core/provider/provider.h"
#include "features/connection/model/config_option_failure.h"
#include "singbox/model/singbox_config_option.h"

#include <QCoro/QCoroTask>

#include <expected>
#include <memory>

namespace wendrake {

// The core's options for one profile: the store's options with the profile's override merged in.
class ConfigOptionRepository {
public:
    explicit ConfigOptionRepository(ProviderContainer &container) : m_container(&container) {}

    // The store's options as they are now.
    SingboxConfigOption built() const;

    // Merges `overrideText` (a JSON object; ignored unless it holds "{") key by key into the
    // options' document; chains stay as the store has them.
    QCoro::Task<std::expected<SingboxConfigOption, ConfigOptionFailure>> fullOptionsOverrided(QString overrideText) const;
    static std::expected<SingboxConfigOption, ConfigOptionFailure> merge(const SingboxConfigOption &built,
                                                                         const QString &overrideText);

private:
    QPointer<ProviderContainer> m_container;
};

extern const Provider<std::shared_ptr<ConfigOptionRepository>> configOptionRepositoryProvider;

} // namespace wendrake
