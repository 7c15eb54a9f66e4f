/*
 * Resolves the application's directories once, asynchronously, for a kept-alive provider. The
 * writable AppDataLocation serves as both base and working directory, and the system temporary
 * directory as temp. build fails with a ProviderError when the platform names no location, or when
 * makePrivateDir cannot create or restrict the base.
 */
#include "core/directories/app_directories.h"
#include "core/directories/private_files.h"

#include <QStandardPaths>

namespace wendrake {

namespace {

QString applicationSupportPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

} // namespace

const AsyncProvider<Directories> appDirectoriesProvider(QStringLiteral("appDirectoriesProvider"), Lifetime::keepAlive,
                                                        &AppDirectories::build);

QCoro::Task<ProviderResult<Directories>> AppDirectories::build(Ref)
{
    const QString base = applicationSupportPath();
    if (base.isEmpty())
        co_return std::unexpected(ProviderError{QStringLiteral("the platform names no application-support directory")});
    const QString temp = QDir::tempPath();
    Directories directories{QDir(base), QDir(temp), QDir(base)};
    // baseDir and workingDir hold the same path, so the second pass only re-applies owner-only
    // permissions; tempDir is left as the system made it.
    for (const QDir *dir : {&directories.baseDir, &directories.workingDir}) {
        if (!makePrivateDir(dir->absolutePath()))
            co_return std::unexpected(
                ProviderError{QStringLiteral("could not create directory [%1]").arg(dir->absolutePath())});
    }
    co_return directories;
}

QDir AppDirectories::getDatabaseDirectory()
{
    return QDir(applicationSupportPath());
}

} // namespace wendrake
