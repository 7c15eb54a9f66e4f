/*
 * Linux answers to the platform queries: the fixed name "linux", the distribution name plus kernel
 * version, and the general release.
 */
#include "core/app_info/app_info_platform.h"

#include <QSysInfo>

namespace wendrake::platform {

QString operatingSystem()
{
    return QStringLiteral("linux");
}

QString operatingSystemVersion()
{
    return QStringLiteral("%1 %2").arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion());
}

Release installedRelease()
{
    return Release::general;
}

} // namespace wendrake::platform
