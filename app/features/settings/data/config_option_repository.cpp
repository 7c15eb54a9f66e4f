#include "features/settings/data/config_option_repository.h"

#include "features/settings/data/config_options.h"

#include <stdexcept>

namespace wendrake {

namespace {

void deepMerge(OptionJson &into, const OptionJson &from)
{
    for (auto it = from.begin(); it != from.end(); ++it) {
        auto existing = into.find(it.key());
        if (existing != into.end() && existing->is_object() && it->is_object())
            deepMerge(*existing, *it);
        else
            into[it.key()] = *it;
    }
}

} // namespace

SingboxConfigOption ConfigOptionRepository::built() const
{
    if (!m_container)
        throw std::logic_error("the provider container is gone");
    return m_container->read(ConfigOptions::singboxConfigOptions);
}

std::expected<SingboxConfigOption, ConfigOptionFailure> ConfigOptionRepository::merge(const SingboxConfigOption &built,
                                                                                      const QString &overrideText)
{
    try {
        OptionJson document = built.toJson();
        const OptionJson ownExtraSecurity = document["extra-security"];
        if (overrideText.contains(QLatin1Char('{'))) {
            const OptionJson profileOverride = OptionJson::parse(overrideText.toStdString());
            if (!profileOverride.is_object())
                throw std::runtime_error("the profile override is not a JSON object");
            deepMerge(document, profileOverride);
        }
        document["chain-status"] = "off";
        document["extra-security"] = ownExtraSecurity;
        auto options = SingboxConfigOption::fromJson(document);
        if (!options)
            return std::unexpected(ConfigOptionFailure::unexpected(Error(options.error().text())));
        return *options;
    } catch (...) {
        return std::unexpected(ConfigOptionFailure::unexpected(Error(std::current_exception())));
    }
}

QCoro::Task<std::expected<SingboxConfigOption, ConfigOptionFailure>>
ConfigOptionRepository::fullOptionsOverrided(QString overrideText) const
{
    try {
        co_return merge(built(), overrideText);
    } catch (...) {
        co_return std::unexpected(ConfigOptionFailure::unexpected(Error(std::current_exception())));
    }
}

const Provider<std::shared_ptr<ConfigOptionRepository>> configOptionRepositoryProvider(
    QStringLiteral("configOptionRepositoryProvider"), Lifetime::keepAlive,
    [](Ref &ref) { return std::make_shared<ConfigOptionRepository>(ref.container()); });

} // namespace wendrake
