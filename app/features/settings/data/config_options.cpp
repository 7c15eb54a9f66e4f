#include "features/settings/data/config_options.h"

#include <algorithm>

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

PreferencesOptions<ServiceMode, QString> serviceModeByKey()
{
    PreferencesOptions<ServiceMode, QString> options;
    options.mapFrom = [](const QString &text) -> std::expected<ServiceMode, QString> {
        for (ServiceMode mode : serviceModeChoices)
            if (enumKey(mode) == text)
                return mode;
        return ServiceMode::tun;
    };
    options.mapTo = [](const ServiceMode &value) { return enumKey(value); };
    options.possibleValues = std::vector<ServiceMode>(serviceModeChoices.begin(), serviceModeChoices.end());
    return options;
}

// Stored by name; an unknown text gives the fallback without a warning.
template <NamedEnum E> PreferencesOptions<E, QString> storedByNameOr(E fallback, std::vector<E> accepted = {})
{
    PreferencesOptions<E, QString> options;
    options.mapFrom = [fallback, accepted](const QString &text) -> std::expected<E, QString> {
        const auto value = enumFromName<E>(text);
        if (!value || (!accepted.empty() && std::find(accepted.begin(), accepted.end(), *value) == accepted.end()))
            return fallback;
        return *value;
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

const PreferencesProvider<ServiceMode, QString> ConfigOptions::serviceMode =
    PreferencesNotifier<ServiceMode, QString>::create(QStringLiteral("service-mode"), ServiceMode::tun,
                                                      serviceModeByKey());
const PreferencesProvider<bool> ConfigOptions::hideLocalProxyOnPick =
    PreferencesNotifier<bool>::create(QStringLiteral("hide-local-proxy-on-pick"), false);

const PreferencesProvider<ChainStatus, QString> ConfigOptions::chainStatus =
    PreferencesNotifier<ChainStatus, QString>::create(QStringLiteral("chain-status"), ChainStatus::off,
                                                      storedByName<ChainStatus>());
const PreferencesProvider<ChainMode, QString> ConfigOptions::extraSecurityMode =
    PreferencesNotifier<ChainMode, QString>::create(
        QStringLiteral("extra-security-mode"), ChainMode::warp,
        storedByNameOr(ChainMode::warp, {ChainMode::psiphon, ChainMode::warp}));
const PreferencesProvider<ChainMode, QString> ConfigOptions::unblockerMode =
    PreferencesNotifier<ChainMode, QString>::create(
        QStringLiteral("unblocker-mode"), ChainMode::psiphon,
        storedByNameOr(ChainMode::psiphon, {ChainMode::psiphon, ChainMode::warp}));

const PreferencesProvider<int> ConfigOptions::uploadTestSize =
    PreferencesNotifier<int>::create(QStringLiteral("upload-test-size"), 1);
const PreferencesProvider<int> ConfigOptions::uploadTestLimit =
    PreferencesNotifier<int>::create(QStringLiteral("upload-test-limit"), 20);
const PreferencesProvider<SpeedTestDirection, QString> ConfigOptions::speedTestDirection =
    PreferencesNotifier<SpeedTestDirection, QString>::create(QStringLiteral("speed-test-direction"),
                                                             SpeedTestDirection::upload,
                                                             storedByNameOr(SpeedTestDirection::upload));

const Provider<SingboxConfigOption> ConfigOptions::singboxConfigOptions(
    QStringLiteral("singboxConfigOptions"), Lifetime::autoDispose, [](Ref &ref) {
        const ServiceMode mode = ref.watch(serviceMode)->state();
        SingboxConfigOption options;
        options.region = QStringLiteral("other");
        options.logLevel = ref.watch(logLevel)->state();
        options.mixedPort = ref.watch(mixedPort)->state();
        options.enableMixedPort = true;
        options.localProxyAuth = ref.watch(localProxyAuth)->state();
        options.lanSharingPassword = ref.watch(lanSharingPassword)->state();
        options.executeConfigAsIs = false;
        options.ipinfoUrl = QString();
        options.keepTop = -1;
        options.keepTopQuick = false;
        options.enableTun = mode == ServiceMode::tun || mode == ServiceMode::router;
        options.routerMode = mode == ServiceMode::router;
        options.setSystemProxy = mode == ServiceMode::systemProxy;
        options.chainStatus = ChainStatus::off;
        return options;
    });

} // namespace wendrake
