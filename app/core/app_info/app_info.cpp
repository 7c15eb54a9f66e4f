/*
 * Names the environments and distribution channels, finds the running build's channel, and
 * assembles the app-info entity that other code reads through appInfoProvider. The channel comes
 * from the key compiled into the build when that key names a known release; otherwise it comes
 * from the platform's view of how the program was installed. environmentProvider throws unless it
 * is overridden, so building app info needs the override in place first.
 */
#include "core/app_info/app_info.h"

#include "core/app_info/app_info_build.h"
#include "core/app_info/app_info_platform.h"

#include <QCoreApplication>

#include <stdexcept>

namespace wendrake {

namespace {

// The order in which releaseFromKey tries keys; each release appears once, so at most one can
// match.
constexpr Release kReleases[] = {Release::general, Release::googlePlay, Release::appStore, Release::microsoftStore};

} // namespace

QString environmentName(Environment environment)
{
    // Any value other than prod is named dev.
    return environment == Environment::prod ? QStringLiteral("prod") : QStringLiteral("dev");
}

QString releaseName(Release release)
{
    switch (release) {
    case Release::general:
        return QStringLiteral("general");
    case Release::googlePlay:
        return QStringLiteral("googlePlay");
    case Release::appStore:
        return QStringLiteral("appStore");
    case Release::microsoftStore:
        return QStringLiteral("microsoftStore");
    }
    return {};
}

// The hyphenated keys that releaseFromKey inverts; releaseName gives the identifier-style names
// instead.
QString releaseKey(Release release)
{
    switch (release) {
    case Release::general:
        return QStringLiteral("general");
    case Release::googlePlay:
        return QStringLiteral("google-play");
    case Release::appStore:
        return QStringLiteral("app-store");
    case Release::microsoftStore:
        return QStringLiteral("microsoft-store");
    }
    return {};
}

std::optional<Release> releaseFromKey(const QString &key)
{
    for (Release r : kReleases)
        if (releaseKey(r) == key)
            return r;
    return std::nullopt;
}

Release readRelease()
{
    // A compiled key that names no release falls through to the platform check; "app-store" yields
    // Release::appStore without asking the platform.
    if (const auto compiled = releaseFromKey(QStringLiteral(WENDRAKE_RELEASE)))
        return *compiled;
    return platform::installedRelease();
}

bool isStorePackagePath(const QString &nativeExecutablePath)
{
    return nativeExecutablePath.toLower().contains(QLatin1String("\\windowsapps\\"));
}

QString AppInfoEntity::userAgent() const
{
    return QStringLiteral("QuorvelNext/") + version + QStringLiteral(" (") + operatingSystem +
           QStringLiteral(") like ClashMeta v2ray sing-box");
}

QString AppInfoEntity::presentVersion() const
{
    // Prod shows the bare version; dev appends the environment name, so version 2.1.0 in dev reads
    // "2.1.0 dev".
    return environment == Environment::prod ? version : version + u' ' + environmentName(environment);
}

QString AppInfoEntity::format() const
{
    // Line one holds the name, version, build number and environment, line two the channel, and
    // line three the operating system and its version.
    return QStringLiteral("%1 v%2 (%3) [%4]\n%5 release\n%6 [%7]")
        .arg(name, version, buildNumber, environmentName(environment), releaseName(release), operatingSystem,
             operatingSystemVersion);
}

QString AppInfoEntity::toString() const
{
    return QStringLiteral("AppInfoEntity(name: %1, version: %2, buildNumber: %3, release: %4, operatingSystem: %5, "
                          "operatingSystemVersion: %6, environment: %7)")
        .arg(name, version, buildNumber, releaseName(release), operatingSystem, operatingSystemVersion,
             environmentName(environment));
}

const Provider<Environment> environmentProvider(QStringLiteral("environmentProvider"), Lifetime::keepAlive,
                                                [](Ref &) -> Environment {
                                                    throw std::runtime_error("override environmentProvider");
                                                });

const AsyncProvider<AppInfoEntity> appInfoProvider(QStringLiteral("appInfoProvider"), Lifetime::keepAlive,
                                                   &AppInfo::build);

QCoro::Task<ProviderResult<AppInfoEntity>> AppInfo::build(Ref ref)
{
    // Throws here unless environmentProvider has been overridden.
    const Environment environment = ref.watch(environmentProvider);
    // Version and build number are compiled in; the name is whatever the application object holds
    // when this runs.
    co_return AppInfoEntity{
        .name = QCoreApplication::applicationName(),
        .version = QStringLiteral(WENDRAKE_VERSION),
        .buildNumber = QStringLiteral(WENDRAKE_BUILD_NUMBER),
        .release = readRelease(),
        .operatingSystem = platform::operatingSystem(),
        .operatingSystemVersion = platform::operatingSystemVersion(),
        .environment = environment,
    };
}

} // namespace wendrake
