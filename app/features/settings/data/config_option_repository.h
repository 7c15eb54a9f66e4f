#pragma once

#include "core/provider/provider.h"
#include "features/settings/model/config_option_failure.h"
#include "singbox/model/singbox_config_option.h"

#include <QString>

#include <expected>
#include <functional>
#include <memory>

namespace wendrake {

// The core's options for one profile: the store's options with the profile's override merged in.
// Keeps no state and logs nothing; every call reads the options as they are at that moment.
class ConfigOptionRepository {
public:
    // The store's current options; may throw (the store not loaded, the rule file unreadable).
    using OptionsReader = std::function<SingboxConfigOption()>;

    explicit ConfigOptionRepository(OptionsReader reader) : m_read(std::move(reader)) {}
    // Reads `ConfigOptions::singboxConfigOptions` from the container.
    explicit ConfigOptionRepository(ProviderContainer &container);

    // The store's options as they are now; throws what the reader throws.
    SingboxConfigOption built() const { return m_read(); }

    // Deep-merges `overrideText` (a JSON object; a text without "{" changes nothing) over the
    // options' document in the override's order, then reads it back. Never throws.
    std::expected<SingboxConfigOption, ConfigOptionFailure> fullOptionsOverrided(const QString &overrideText) const;
    static std::expected<SingboxConfigOption, ConfigOptionFailure> merge(const SingboxConfigOption &built,
                                                                         const QString &overrideText);

    // Behind an extra-security hop the user's own remote DNS stays in force: a copy of `merged`
    // with the own document's "remote-dns-address" when its "chain-status" is "extra_security",
    // else `merged` itself.
    static OptionJson keepOwnDnsBehindExtraSecurity(const OptionJson &own, const OptionJson &merged);

private:
    OptionsReader m_read;
};

// Kept alive.
extern const Provider<std::shared_ptr<ConfigOptionRepository>> configOptionRepositoryProvider;

} // namespace wendrake
