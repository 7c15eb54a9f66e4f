#pragma once

// The application's data (database, configurations, logs, crash texts, keys) holds subscription
// addresses with their tokens and passwords: its folders and files are readable by their owner alone.

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <expected>

class QFile;

namespace wendrake {

inline constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions ownerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Creates the folder (and its parents) when missing; the folder itself is then its owner's alone,
// also when an older version made it open to everyone. False when it cannot be made or restricted.
bool makePrivateDir(const QString &path);

// Restricts an existing file to its owner; true when there is no such file.
bool restrictToOwner(const QString &path);

// Creates an empty owner-only file when there is none yet, else restricts the one there.
bool ensurePrivateFile(const QString &path);

// Replaces the file at once, readable by its owner only.
std::expected<void, QString> writeOwnerOnlyFile(const QString &path, const QByteArray &bytes);

// QFile::flush only empties Qt's buffer: this also has the system write the file to the disk.
bool syncToDisk(QFile &file);

} // namespace wendrake
