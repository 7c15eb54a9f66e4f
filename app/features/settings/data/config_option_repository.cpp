/*
 * Produces the core's options for a profile. The store's options are read through a reader
 * function, turned into JSON and deep-merged with the profile's override. The chain fields are
 * then overwritten from the unmerged JSON, and the result is read back into options. Every
 * failure, whether thrown or reported by fromJson, comes back as an unexpected ConfigOptionFailure
 * instead of an exception.
 */
#include "features/settings/data/config_option_repository.h"

#include "features/profile/model/profile_override.h"
#include "features/settings/data/config_options.h"

#include <stdexcept>

namespace wendrake {

namespace {

ConfigOptionFailure unexpectedNow()
{
    return ConfigOptionFailure::unexpected(Error(std::current_exception()));
}

// The chain a connection runs with: none for now. The profile's request for extra security and
// the user's chain choice stop here, and the hops keep the user's own extra-security settings
// (the reader needs that object whatever the override held).
void applyChainHandling(const OptionJson &own, OptionJson &merged)
{
    // at throws when the own document has no extra-security key, and merge's catch turns that into
    // a failure.
    merged["chain-status"] = enumKey(ChainStatus::off).toStdString();
    merged["extra-security"] = own.at("extra-security");
}

} // namespace

// The reader holds only a QPointer to the container, so a call after the container is gone throws
// logic_error instead of reading it.
ConfigOptionRepository::ConfigOptionRepository(ProviderContainer &container)
    : m_read([container = QPointer<ProviderContainer>(&container)] {
          if (!container)
              throw std::logic_error("the provider container is gone");
          return container->read(ConfigOptions::singboxConfigOptions);
      })
{
}

OptionJson ConfigOptionRepository::keepOwnDnsBehindExtraSecurity(const OptionJson &own, const OptionJson &merged)
{
    const auto status = merged.find("chain-status");
    if (status == merged.end() || *status != enumKey(ChainStatus::extraSecurity).toStdString())
        return merged;
    OptionJson kept = merged;
    kept["remote-dns-address"] = own.at("remote-dns-address");
    return kept;
}

std::expected<SingboxConfigOption, ConfigOptionFailure> ConfigOptionRepository::merge(const SingboxConfigOption &built,
                                                                                      const QString &overrideText)
{
    try {
        // own stays unmerged so its chain values can be restored after the override.
        const OptionJson own = built.toJson();
        OptionJson merged = own;
        ProfileOverride::apply(merged, overrideText);
        // This runs after the override, so whatever the override put into chain-status or
        // extra-security does not survive.
        applyChainHandling(own, merged);
        const auto options = SingboxConfigOption::fromJson(keepOwnDnsBehindExtraSecurity(own, merged));
        if (!options)
            return std::unexpected(ConfigOptionFailure::unexpected(Error(options.error().text())));
        return *options;
    } catch (...) {
        return std::unexpected(unexpectedNow());
    }
}

// built() runs outside merge's try, so its exceptions are caught here on their own.
std::expected<SingboxConfigOption, ConfigOptionFailure>
ConfigOptionRepository::fullOptionsOverrided(const QString &overrideText) const
{
    SingboxConfigOption options;
    try {
        options = built();
    } catch (...) {
        return std::unexpected(unexpectedNow());
    }
    return merge(options, overrideText);
}

const Provider<std::shared_ptr<ConfigOptionRepository>> configOptionRepositoryProvider(
    QStringLiteral("configOptionRepositoryProvider"), Lifetime::keepAlive,
    [](Ref &ref) { return std::make_shared<ConfigOptionRepository>(ref.container()); });

} // namespace wendrake
