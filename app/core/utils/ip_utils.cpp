#include "core/utils/ip_utils.h"

#include <QStringList>

namespace wendrake {

QString obscureIp(const QString &address)
{
    if (address.contains(QLatin1Char('.'))) {
        // An IPv6 address with an IPv4 tail keeps its head up to the first dot.
        const QStringList parts = address.split(QLatin1Char('.'));
        return parts.first() + QLatin1String(".*.*.") + parts.last();
    }
    if (address.contains(QLatin1Char(':'))) {
        QStringList groups = address.split(QLatin1Char(':'));
        for (qsizetype i = 1; i < groups.size(); ++i)
            groups[i] = QString(groups[i].size(), QLatin1Char('*'));
        return groups.join(QLatin1Char(':'));
    }
    return QStringLiteral("*.*.*.*");
}

} // namespace wendrake
