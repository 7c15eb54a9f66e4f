/*
 * Shared helpers for update files: the default folder under the application's local data, and a
 * SHA-256 digest with size read on a thread-pool worker so the caller's thread never blocks on the
 * file.
 */
#include "features/app_update/notifier/update_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace wendrake {

namespace {

std::expected<FileDigest, QString> readDigest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("could not read [%1]: %2").arg(path, file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the device in chunks, so a large installer is never held in memory whole.
    if (!hash.addData(&file))
        return std::unexpected(QStringLiteral("could not read [%1]: %2").arg(path, file.errorString()));
    // The size is taken from the open file, which the caller compares with the release's size.
    return FileDigest{file.size(), QString::fromLatin1(hash.result().toHex())};
}

} // namespace

QString defaultUpdatesFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("updates"));
}

QCoro::Task<std::expected<FileDigest, QString>> digestOf(QString path)
{
    // Awaiting the future resumes this coroutine once the worker has finished.
    co_return co_await QtConcurrent::run(readDigest, path);
}

} // namespace wendrake
