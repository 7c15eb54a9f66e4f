/*
 * Maps a profile id to its paths under the configs folder of the working directory, and carries
 * out the file steps around them: writing the temporary file, renaming it over the configuration,
 * and deleting both. Every path comes from pathOf, which refuses any id that is not a UUID, so
 * each operation fails with a ProfileFailure before it touches the disk. Errors are returned as
 * unexpected values, not thrown.
 */
#include "features/profile/data/profile_path_resolver.h"

#include "core/directories/private_files.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <filesystem>

namespace wendrake {

namespace {

ProfileFailure fileFailure(const QString &what)
{
    return ProfileFailure::unexpected(Error(what));
}

} // namespace

bool ProfilePathResolver::isProfileId(const QString &id)
{
    // The pattern is anchored at both ends and takes only hex digits in 8-4-4-4-12 groups, so
    // "../x", an empty id and a braced UUID all fail; it is static, so it is compiled once.
    static const QRegularExpression uuid(
        QStringLiteral(R"(^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$)"));
    return uuid.match(id).hasMatch();
}

QString ProfilePathResolver::directory() const
{
    return QDir::toNativeSeparators(QDir(m_workingDir).filePath(QStringLiteral("configs")));
}

std::expected<QString, ProfileFailure> ProfilePathResolver::pathOf(const QString &id, const QString &suffix) const
{
    if (!isProfileId(id))
        // The text form only: an id that is no UUID may be anything, even very long.
        return std::unexpected(fileFailure(QStringLiteral("not a profile id [%1]").arg(id.left(64))));
    // For a valid id this is <workingDir>/configs/<id><suffix>, e.g. configs/<id>.tmp.json from
    // tempFile.
    return QDir::toNativeSeparators(QDir(directory()).filePath(id + suffix));
}

std::expected<QString, ProfileFailure> ProfilePathResolver::file(const QString &id) const
{
    return pathOf(id, QStringLiteral(".json"));
}

std::expected<QString, ProfileFailure> ProfilePathResolver::tempFile(const QString &id) const
{
    return pathOf(id, QStringLiteral(".tmp.json"));
}

std::expected<void, ProfileFailure> ProfilePathResolver::writeTempFile(const QString &id,
                                                                       const QByteArray &content) const
{
    auto path = tempFile(id);
    if (!path)
        return std::unexpected(path.error());
    if (!makePrivateDir(directory()))
        return std::unexpected(fileFailure(QStringLiteral("could not create [%1]").arg(directory())));
    // Subscription contents carry their servers' credentials.
    const auto written = writeOwnerOnlyFile(*path, content);
    if (!written)
        return std::unexpected(fileFailure(written.error()));
    return {};
}

std::expected<void, ProfileFailure> ProfilePathResolver::moveTempIntoPlace(const QString &id) const
{
    auto from = tempFile(id);
    auto to = file(id);
    if (!from)
        return std::unexpected(from.error());
    if (!to)
        return std::unexpected(to.error());
    std::error_code error;
    // rename replaces an existing target at once, so a reader sees the old file or the new one.
    std::filesystem::rename(from->toStdU16String(), to->toStdU16String(), error);
    if (error)
        return std::unexpected(fileFailure(QStringLiteral("could not move [%1] to [%2]: %3")
                                               .arg(*from, *to, QString::fromStdString(error.message()))));
    return {};
}

std::expected<void, ProfileFailure> ProfilePathResolver::deleteFiles(const QString &id) const
{
    // A file that does not exist is skipped; the first removal that fails returns at once, so when
    // the configuration cannot be removed the temporary file is not tried.
    for (const auto &path : {file(id), tempFile(id)}) {
        if (!path)
            return std::unexpected(path.error());
        if (QFile::exists(*path) && !QFile::remove(*path))
            return std::unexpected(fileFailure(QStringLiteral("could not delete [%1]").arg(*path)));
    }
    return {};
}

} // namespace wendrake
