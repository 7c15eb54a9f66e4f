#pragma once

// The files of the self-update: a folder of the user's own, files nobody else can change, and
// their size and SHA-256 digest, computed on a short-lived worker.

#include <QString>

#include <QCoro/QCoroTask>

#include <expected>
#include <memory>

namespace wendrake {

// "updates" under the application's local data: private to the user, unlike the shared
// temporary folder.
QString defaultUpdatesFolder();

// Creates the folder, owner-only, when missing. An existing one must be a real folder (no link)
// of this user that nobody else may enter.
std::expected<void, QString> ensureOwnFolder(const QString &path);
// The file must be a regular file (no link) of this user that nobody else may change.
std::expected<void, QString> checkOwnFile(const QString &path);

// Keeps a file open so that, where the platform allows, nobody writes, renames or deletes it
// until it is released (on Windows: opened without write or delete sharing).
class HeldFile {
public:
    static std::expected<std::unique_ptr<HeldFile>, QString> hold(const QString &path);
    virtual ~HeldFile() = default;

protected:
    HeldFile() = default;
};

struct FileDigest {
    qint64 size = 0;
    // Lower-case hexadecimal.
    QString sha256;
};

// Reads the file as a stream on a worker; the error's text when it cannot be read.
QCoro::Task<std::expected<FileDigest, QString>> digestOf(QString path);

} // namespace wendrake
