#pragma once

#include "core/app_info/app_info.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>
#include <vector>

namespace wendrake {

// One downloadable file of a release.
struct ReleaseAsset {
    QString name;
    QString downloadUrl;
    // 0 when the release names none.
    qint64 size = 0;
    // "sha256:" and 64 hexadecimal digits when the release is sound.
    std::optional<QString> digest;

    bool operator==(const ReleaseAsset &) const = default;
};

// One published release.
struct RemoteVersionEntity {
    QString version;
    QString buildNumber;
    QString releaseTag;
    bool preRelease = false;
    QString url;
    QDateTime publishedAt;
    Environment flavor = Environment::prod;
    std::vector<ReleaseAsset> assets;
    std::optional<QString> changelog;

    bool operator==(const RemoteVersionEntity &) const = default;

    // "2.1.0", or "2.1.0 dev" for a dev build.
    QString presentVersion() const;
    // The first asset of exactly this file name.
    const ReleaseAsset *asset(const QString &name) const;
    QString toString() const;
};

} // namespace wendrake

Q_DECLARE_METATYPE(wendrake::RemoteVersionEntity)
