/*
 * Lookup and formatting helpers for a parsed release: the version text for display, the asset with
 * a given file name, and a debug string.
 */
#include "features/app_update/model/remote_version_entity.h"

#include <QStringList>

namespace wendrake {

QString RemoteVersionEntity::presentVersion() const
{
    return flavor == Environment::prod ? version : version + u' ' + environmentName(flavor);
}

const ReleaseAsset *RemoteVersionEntity::asset(const QString &name) const
{
    // This is a linear scan. The returned pointer points into assets, so it stays valid only while
    // that vector is neither changed nor destroyed.
    for (const ReleaseAsset &a : assets)
        if (a.name == name)
            return &a;
    return nullptr;
}

QString RemoteVersionEntity::toString() const
{
    QStringList files;
    for (const ReleaseAsset &a : assets)
        files << QStringLiteral("ReleaseAsset(%1, %2, %3, %4)")
                     .arg(a.name, a.downloadUrl)
                     .arg(a.size)
                     .arg(a.digest.value_or(QStringLiteral("null")));
    // The time is printed in UTC with milliseconds. A missing changelog, or a missing asset
    // digest, prints as "null".
    return QStringLiteral("RemoteVersionEntity(version: %1, buildNumber: %2, releaseTag: %3, preRelease: %4, url: %5, "
                          "publishedAt: %6, flavor: %7, assets: [%8], changelog: %9)")
        .arg(version, buildNumber, releaseTag, preRelease ? QStringLiteral("true") : QStringLiteral("false"), url,
             publishedAt.toUTC().toString(Qt::ISODateWithMs), environmentName(flavor), files.join(QStringLiteral(", ")),
             changelog.value_or(QStringLiteral("null")));
}

} // namespace wendrake
