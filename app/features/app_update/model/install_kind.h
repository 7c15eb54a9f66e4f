#pragma once

#include "core/app_info/app_info.h"
#include "core/provider/provider.h"

#include <QStringList>

namespace wendrake {

struct ReleaseAsset;
struct RemoteVersionEntity;

// How this copy was installed, and so which asset of a release replaces it.
enum class InstallKind { androidApk, windowsSetup, linuxAppImage, linuxDeb, macOS, store, windowsPortable, linuxOther };

// "InstallKind.windowsSetup".
QString installKindText(InstallKind kind);
bool installsItself(InstallKind kind);
// The asset of the kind's file name in the release; none when the kind has none or the release
// lacks it.
const ReleaseAsset *assetIn(InstallKind kind, const RemoteVersionEntity &release, const QStringList &abis,
                            bool arm64);

// The general release installs itself with the setup program on Windows; on other platforms it
// opens the release page. Every other release kind is a store's.
InstallKind detectInstallKind(Release release);

// Follows the application information.
extern const Provider<InstallKind> installKindProvider;

} // namespace wendrake
