/*
 * Reads a chosen profile file within kProfileFileLimit and sorts it into a kind. A zip extension
 * keeps the raw bytes and a name for the profile, and anything else is decoded into text. A path
 * that is no file, or that cannot be opened, stays missing.
 */
#include "profile_file.h"

#include "core/utils/text_decoding.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace wendrake {

ProfileFileRead readProfileFile(const QString &path)
{
    ProfileFileRead read;
    QFile file(path);
    const QFileInfo info(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return read;
    // A file whose reported size is over the limit is refused without reading a byte.
    if (file.size() > kProfileFileLimit) {
        read.kind = ProfileFileRead::Kind::tooLarge;
        return read;
    }
    // A file still growing is cut at the limit rather than read without end.
    const QByteArray bytes = file.read(kProfileFileLimit + 1);
    if (bytes.size() > kProfileFileLimit) {
        read.kind = ProfileFileRead::Kind::tooLarge;
        return read;
    }
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    // A name with no dot is its own extension, so a file called "zip" is taken as an archive and
    // keeps its whole name.
    const QString extension = dot < 0 ? name : name.mid(dot + 1);
    if (extension.toLower() == QLatin1String("zip")) {
        read.kind = ProfileFileRead::Kind::archive;
        read.bytes = bytes;
        // For example "Work.ZIP" gives "Work".
        read.name = name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive) ? name.chopped(4) : name;
        return read;
    }
    read.kind = ProfileFileRead::Kind::text;
    read.text = decodeTextBytes(bytes);
    return read;
}

} // namespace wendrake
