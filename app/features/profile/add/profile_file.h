#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace wendrake {

// The largest profile file read, as large as a subscription download may be.
inline constexpr qint64 kProfileFileLimit = 64LL * 1024 * 1024;

// The extensions the file picker offers.
inline const QStringList &profileFileExtensions()
{
    static const QStringList extensions{QStringLiteral("txt"),  QStringLiteral("json"), QStringLiteral("yaml"),
                                        QStringLiteral("yml"),  QStringLiteral("conf"), QStringLiteral("ovpn"),
                                        QStringLiteral("zip")};
    return extensions;
}

// A chosen profile file, read: an archive with the name its profile gets, or a text.
struct ProfileFileRead {
    enum class Kind { missing, tooLarge, archive, text };
    Kind kind = Kind::missing;
    QByteArray bytes;    // archive
    QString name;        // archive: the file name without a final ".zip"
    QString text;        // text: the bytes as UTF-8
};

// Reads the file at `path`: gone is `missing`; over the limit is `tooLarge` and is not read.
ProfileFileRead readProfileFile(const QString &path);

} // namespace wendrake
