/*
 * Checks ownership and permissions of update files on POSIX systems. Folders and files are
 * examined with lstat so a link is seen as a link and refused instead of being followed, and both
 * must belong to the effective user with no group or other bits. A held file is only an open
 * descriptor closed on destruction; no lock is taken.
 */
#include "features/app_update/notifier/update_files.h"

#include "core/directories/private_files.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wendrake {

namespace {

QString systemError(const QString &path)
{
    return QStringLiteral("[%1]: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}

// Owned by this user and closed to group and others.
std::expected<void, QString> ownAndClosed(const struct stat &info, const QString &path, const char *what)
{
    // Compared with the effective user id, the one whose rights this process uses.
    if (info.st_uid != geteuid())
        return std::unexpected(QStringLiteral("the %1 [%2] belongs to another user").arg(QString::fromLatin1(what), path));
    // Any group or other bit fails: 0700 passes, while 0750 fails and is reported as mode 0750.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return std::unexpected(QStringLiteral("the %1 [%2] is open to other users (mode %3)")
                                   .arg(QString::fromLatin1(what), path)
                                   .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')));
    return {};
}

class PosixHeldFile final : public HeldFile {
public:
    explicit PosixHeldFile(int fd) : m_fd(fd) {}
    ~PosixHeldFile() override { ::close(m_fd); }

private:
    int m_fd;
};

} // namespace

std::expected<void, QString> ensureOwnFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // lstat so a link named like the folder is refused as not a folder rather than followed.
    if (::lstat(native.constData(), &info) != 0) {
        if (errno != ENOENT)
            return std::unexpected(systemError(path));
        if (!makePrivateDir(path))
            return std::unexpected(QStringLiteral("could not create the folder [%1]").arg(path));
        // Checked again after creation so the new folder passes through the same type and owner
        // tests.
        if (::lstat(native.constData(), &info) != 0)
            return std::unexpected(systemError(path));
    }
    if (!S_ISDIR(info.st_mode))
        return std::unexpected(QStringLiteral("[%1] is not a folder").arg(path));
    return ownAndClosed(info, path, "folder");
}

std::expected<void, QString> checkOwnFile(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::unexpected(systemError(path));
    if (!S_ISREG(info.st_mode))
        return std::unexpected(QStringLiteral("[%1] is not a regular file").arg(path));
    return ownAndClosed(info, path, "file");
}

std::expected<std::unique_ptr<HeldFile>, QString> HeldFile::hold(const QString &path)
{
    // No mandatory locks here: the owner-only folder is what keeps others out.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::unexpected(systemError(path));
    return std::unique_ptr<HeldFile>(new PosixHeldFile(fd));
}

} // namespace wendrake
