#include "features/settings/data/config_options.h"

namespace wendrake {

namespace {

// Enumerations stored by name; an unknown stored text reads as the default.
template <NamedEnum E> PreferencesOptions<E, QString> storedByName()
{
    PreferencesOptions<E, QString> options;
    options.mapFrom = [](const QString &text) -> std::expected<E, QString> {
        if (auto value = enumFromName<E>(text))
            return *value;
        return std::unexpected(QStringLiteral("unknown value [%1]").arg(text));
    };
    options.mapTo = [](const E &value) { return enumName(value); };
    return options;
}

} // namespace

const PreferencesProvider<LogLevel, QString> ConfigOptions::logLevel = PreferencesNotifier<LogLevel, QString>::create(
    QStringLiteral("log-level"), LogLevel::warn, storedByName<LogLevel>());
const PreferencesProvider<int> ConfigOptions::mixedPort =
    PreferencesNotifier<int>::create(QStringLiteral("mixed-port"), 12334);
const PreferencesProvider<bool> ConfigOptions::localProxyAuth =
    PreferencesNotifier<bool>::create(QStringLiteral("local-proxy-auth"), false);
const PreferencesProvider<QString> ConfigOptions::lanSharingPassword =
    PreferencesNotifier<QString>::create(QStringLiteral("lan_sharing_password"), QString(), {.secret = true});

} // namespace wendrake
