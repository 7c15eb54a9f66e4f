#include "core/app_info/app_info_platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QSysInfo>

namespace wendrake::platform {

QString operatingSystem()
{
    return QStringLiteral("windows");
}

QString operatingSystemVersion()
{
    return QStringLiteral("\"%1\" %2").arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion());
}

Release installedRelease()
{
    // Qt reports the path with forward slashes; the store folder is matched with backslashes.
    const QString path = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    return isStorePackagePath(path) ? Release::microsoftStore : Release::general;
}

} // namespace wendrake::platform
