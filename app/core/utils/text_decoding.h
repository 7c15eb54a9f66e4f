#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace wendrake {

// UTF-8 without a leading byte-order mark; malformed sequences become U+FFFD.
QString decodeTextBytes(const QByteArray &bytes);
// UTF-8 taken strictly: none when any sequence is malformed.
std::optional<QString> decodeUtf8Strict(const QByteArray &bytes);

// The texts of a ZIP archive's files, in archive order, joined by "\n#===\n". Folders,
// macOS resource forks ("__MACOSX/", "._*"), files over 256 KiB and unreadable entries
// are passed over; the empty text when the bytes are no archive.
QString readZipText(const QByteArray &bytes);

inline constexpr qint64 kZipTextEntryLimit = 256 * 1024;
// Reading stops once this much has been read, so a crafted archive cannot exhaust memory.
inline constexpr qint64 kZipTextTotalLimit = 64 * 1024 * 1024;

} // namespace wendrake
