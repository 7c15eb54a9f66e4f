/*
 * Creates folders and files with owner-only permissions from the start, so their contents are
 * never briefly open to other users. writeOwnerOnlyFile goes through QSaveFile, so readers see
 * either the old file or the complete new one. syncToDisk adds an operating-system flush for
 * callers holding an open QFile.
 */
#include "core/directories/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace wendrake {

bool makePrivateDir(const QString &path)
{
    const QFileInfo info(path);
    // An existing folder is only restricted again, never recreated.
    if (info.isDir())
        return QFile::setPermissions(path, ownerOnlyFolder);
    const QString parent = info.absolutePath();
    if (!QDir().mkpath(parent))
        return false;
    // Created restricted: no moment in which another user could look inside.
    return QDir().mkdir(info.absoluteFilePath(), ownerOnlyFolder) || QFileInfo(path).isDir();
}

bool restrictToOwner(const QString &path)
{
    return !QFileInfo::exists(path) || QFile::setPermissions(path, ownerOnlyFile);
}

bool ensurePrivateFile(const QString &path)
{
    if (QFileInfo::exists(path))
        return restrictToOwner(path);
    QFile file(path);
    // NewOnly refuses an existing file, so a file that appeared between the check and this open is
    // never truncated.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnlyFile))
        return true;
    // Made meanwhile by someone else of ours: restrict that one.
    return QFileInfo::exists(path) && restrictToOwner(path);
}

std::expected<void, QString> writeOwnerOnlyFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(QStringLiteral("cannot write [%1]: %2").arg(path, file.errorString()));
    // Owner only before any content.
    if (!file.setPermissions(ownerOnlyFile)) {
        // cancelWriting drops the temporary file, so the target stays as it was.
        file.cancelWriting();
        return std::unexpected(QStringLiteral("cannot restrict [%1] to its owner").arg(path));
    }
    // A short write counts as failure; commit moves the temporary file into place only after every
    // byte was written.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return std::unexpected(QStringLiteral("cannot write [%1]: %2").arg(path, file.errorString()));
    return {};
}

bool syncToDisk(QFile &file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    return ::_commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

} // namespace wendrake
