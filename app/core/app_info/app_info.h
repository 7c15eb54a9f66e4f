#pragma once

#include "core/provider/provider.h"

#include <QString>

#include <optional>

namespace wendrake {

enum class Environment { prod, dev };
QString environmentName(Environment environment);

// Distribution channels, in this order.
enum class Release { general, googlePlay, appStore, microsoftStore };
QString releaseName(Release release);
// "general", "google-play", "app-store", "microsoft-store".
QString releaseKey(Release release);
std::optional<Release> releaseFromKey(const QString &key);
// The channel the build names, else how the running program was installed.
Release readRelease();
// A packaged store installation lies below "\WindowsApps\" (any letter case).
bool isStorePackagePath(const QString &nativeExecutablePath);

// The running application.
struct AppInfoEntity {
    QString name;
    QString version;
    QString buildNumber;
    Release release = Release::general;
    QString operatingSystem;
    QString operatingSystemVersion;
    Environment environment = Environment::prod;

    bool operator==(const AppInfoEntity &) const = default;

    // The User-Agent of every HTTP request of the application.
    QString userAgent() const;
    // The version as shown to users.
    QString presentVersion() const;
    // The three-line summary of the run marker and the about page.
    QString format() const;
    QString toString() const;
};

class AppInfo {
public:
    static QCoro::Task<ProviderResult<AppInfoEntity>> build(Ref ref);
};

// Fails unless overridden; the start-up sequence overrides it with prod.
extern const Provider<Environment> environmentProvider;
// Kept alive; the start-up step "app info" awaits it.
extern const AsyncProvider<AppInfoEntity> appInfoProvider;

} // namespace wendrake
