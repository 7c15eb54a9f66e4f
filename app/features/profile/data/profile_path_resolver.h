#pragma once

#include "features/profile/model/profile_failure.h"

#include <QByteArray>
#include <QString>

#include <expected>

namespace wendrake {

// Names the profile files under the working directory: configs/<id>.json as the core validated it and
// configs/<id>.tmp.json for content that waits for validation. An id becomes part of a path only
// when it is a UUID, so no id can name a file outside configs/.
class ProfilePathResolver {
public:
    explicit ProfilePathResolver(QString workingDir) : m_workingDir(std::move(workingDir)) {}

    static bool isProfileId(const QString &id);

    const QString &workingDir() const { return m_workingDir; }
    QString directory() const;
    std::expected<QString, ProfileFailure> file(const QString &id) const;
    std::expected<QString, ProfileFailure> tempFile(const QString &id) const;

    // Writes the temporary file whole or not at all, creating the folder when needed.
    std::expected<void, ProfileFailure> writeTempFile(const QString &id, const QByteArray &content) const;
    // Replaces the configuration with the temporary file in one rename.
    std::expected<void, ProfileFailure> moveTempIntoPlace(const QString &id) const;
    // Removes both files where they exist.
    std::expected<void, ProfileFailure> deleteFiles(const QString &id) const;

private:
    std::expected<QString, ProfileFailure> pathOf(const QString &id, const QString &suffix) const;

    QString m_workingDir;
};

} // namespace wendrake
