/*
 * Maps the way this copy was installed to a debug name, to whether it can replace itself, and to
 * the release asset it would download. detectInstallKind picks the kind from the application's
 * release kind and the platform it was built for. installKindProvider works it out again whenever
 * the application information it watches changes.
 */
#include "features/app_update/model/install_kind.h"

#include "features/app_update/model/remote_version_entity.h"

namespace wendrake {

QString installKindText(InstallKind kind)
{
    switch (kind) {
    case InstallKind::androidApk:
        return QStringLiteral("InstallKind.androidApk");
    case InstallKind::windowsSetup:
        return QStringLiteral("InstallKind.windowsSetup");
    case InstallKind::linuxAppImage:
        return QStringLiteral("InstallKind.linuxAppImage");
    case InstallKind::linuxDeb:
        return QStringLiteral("InstallKind.linuxDeb");
    case InstallKind::macOS:
        return QStringLiteral("InstallKind.macOS");
    case InstallKind::store:
        return QStringLiteral("InstallKind.store");
    case InstallKind::windowsPortable:
        return QStringLiteral("InstallKind.windowsPortable");
    case InstallKind::linuxOther:
        return QStringLiteral("InstallKind.linuxOther");
    }
    return {};
}

// The five kinds for which assetIn names an asset install themselves. Store, portable and other
// Linux installs do not.
bool installsItself(InstallKind kind)
{
    switch (kind) {
    case InstallKind::androidApk:
    case InstallKind::windowsSetup:
    case InstallKind::linuxAppImage:
    case InstallKind::linuxDeb:
    case InstallKind::macOS:
        return true;
    case InstallKind::store:
    case InstallKind::windowsPortable:
    case InstallKind::linuxOther:
        return false;
    }
    return false;
}

const ReleaseAsset *assetIn(InstallKind kind, const RemoteVersionEntity &release, const QStringList &abis, bool arm64)
{
    const QString arch = arm64 ? QStringLiteral("arm64") : QStringLiteral("x64");
    switch (kind) {
    case InstallKind::androidApk: {
        const QString universal = QStringLiteral("Wendrake-Android-universal.apk");
        // Only the first, preferred ABI counts. An empty list gives an empty string, which picks
        // the universal package. With ["arm64-v8a", "armeabi-v7a"] the arm64 package is requested,
        // and the universal one is used when the release lacks it.
        const QString abi = abis.value(0);
        const QString name = abi == u"arm64-v8a"     ? QStringLiteral("Wendrake-Android-arm64.apk")
                             : abi == u"armeabi-v7a" ? QStringLiteral("Wendrake-Android-arm7.apk")
                             : abi == u"x86_64"      ? QStringLiteral("Wendrake-Android-x86_64.apk")
                                                     : universal;
        const ReleaseAsset *found = release.asset(name);
        return found ? found : release.asset(universal);
    }
    case InstallKind::windowsSetup:
        // The Windows setup name has no architecture part, so arm64 plays no part here.
        return release.asset(QStringLiteral("Wendrake-Windows-Setup-x64.exe"));
    case InstallKind::linuxAppImage:
        // This gives names such as "Wendrake-Linux-arm64.AppImage". When the release lacks that
        // name there is no fallback.
        return release.asset(QStringLiteral("Wendrake-Linux-") + arch + QStringLiteral(".AppImage"));
    case InstallKind::linuxDeb:
        return release.asset(QStringLiteral("Wendrake-Debian-") + arch + QStringLiteral(".deb"));
    case InstallKind::macOS:
        return release.asset(QStringLiteral("Wendrake-MacOS.dmg"));
    case InstallKind::store:
    case InstallKind::windowsPortable:
    case InstallKind::linuxOther:
        return nullptr;
    }
    return nullptr;
}

InstallKind detectInstallKind(Release release)
{
    // Every release kind other than general is a store build. Builds for any platform other than
    // Windows, macOS included, get linuxOther, for which assetIn returns no asset.
    if (release != Release::general)
        return InstallKind::store;
#ifdef Q_OS_WIN
    return InstallKind::windowsSetup;
#else
    return InstallKind::linuxOther;
#endif
}

const Provider<InstallKind> installKindProvider(QStringLiteral("installKindProvider"), Lifetime::autoDispose,
                                                [](Ref &ref) {
                                                    return detectInstallKind(
                                                        ref.watch(appInfoProvider).requireValue().release);
                                                });

} // namespace wendrake
