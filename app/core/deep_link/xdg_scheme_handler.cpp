/*
 * Registers the program as the desktop's handler of URL schemes. It writes a desktop entry whose
 * Exec line runs the executable with the link, then makes that entry the default for each
 * x-scheme-handler type in the user's mimeapps.list. xdgSchemeHandlerPaths finds both files from
 * the XDG base folders, and the text builders produce their new contents. registerXdgSchemeHandler
 * compares those contents with the files on disk and writes only what differs, entry first. A
 * program that runs from a temporary folder is left unregistered.
 */
#include "core/deep_link/xdg_scheme_handler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace wendrake {

namespace {

// An unset, empty or relative value gives the fallback: XDG_DATA_HOME=data yields the home folder
// plus /.local/share.
QString envFolder(const char *name, const QString &fallback)
{
    const QString value = qEnvironmentVariable(name);
    // The base directory specification ignores relative values.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return fallback;
}

// The key-file level: a backslash and the control characters are escaped in every string value.
QString escapeKeyFileValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

std::optional<QString> readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

std::optional<QString> writeText(const QString &path, const QString &text)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot create the folder of %1").arg(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file in place; the returned text names the path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

QString withTrailingSlash(QString folder)
{
    // Strips every trailing slash but keeps a lone root, then adds exactly one: '/tmp//' becomes
    // '/tmp/' and '/' stays '/'. The final slash makes a prefix test stop at a folder boundary, so
    // '/tmp/' does not match '/tmpdata/x'.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

XdgSchemeHandlerPaths xdgSchemeHandlerPaths()
{
    const QString home = QDir::homePath();
    const QString data = envFolder("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    const QString config = envFolder("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    return {data + QStringLiteral("/applications"), config + QStringLiteral("/mimeapps.list")};
}

QString desktopEntryExecArgument(const QString &argument)
{
    // There are two escaping levels. First comes the Exec quoting inside double quotes: '%'
    // doubles, and '"', '`', '$' and '\' get a backslash. Then the key-file escaping applies to
    // the whole value. For example, /opt/a"b becomes "/opt/a\"b", and the key-file level then
    // doubles that backslash.
    QString quoted;
    quoted.reserve(argument.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : argument) {
        if (c == QLatin1Char('%')) {
            quoted += QLatin1String("%%");
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return escapeKeyFileValue(quoted);
}

QString schemeHandlerDesktopEntry(const QString &executable, const QStringList &schemes)
{
    // Schemes a and b give MimeType=x-scheme-handler/a;x-scheme-handler/b; with the list joined by
    // ';' and closed by one more. %u is the field code the launcher replaces with the link.
    QStringList types;
    for (const QString &scheme : schemes)
        types.append(QStringLiteral("x-scheme-handler/") + scheme);
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Wendrake\n"
                          "Exec=%1 %u\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "MimeType=%2;\n")
        .arg(desktopEntryExecArgument(executable), types.join(QLatin1Char(';')));
}

QString withDefaultSchemeHandlers(const QString &mimeApps, const QString &desktopFile, const QStringList &schemes)
{
    static const QString group = QStringLiteral("[Default Applications]");
    // The text normally ends in a newline, so splitting leaves an empty last line. Dropping it
    // lets the final join add exactly one newline back, and an empty input gives no lines at all.
    QStringList lines = mimeApps.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    QStringList pending;
    for (const QString &scheme : schemes)
        pending.append(QStringLiteral("x-scheme-handler/") + scheme);

    qsizetype groupStart = -1;
    qsizetype groupEnd = lines.size();
    // Finds the first [Default Applications] header; its group ends at the next header or at the
    // end of the text. A later group of the same name is never looked at.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        if (trimmed.startsWith(QLatin1Char('['))) {
            if (groupStart >= 0) {
                groupEnd = i;
                break;
            }
            if (trimmed == group)
                groupStart = i;
        }
    }

    const QString value = desktopFile + QLatin1Char(';');
    if (groupStart >= 0) {
        for (qsizetype i = groupStart + 1; i < groupEnd; ++i) {
            const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            const QString key = lines[i].left(eq).trimmed();
            if (!pending.contains(key))
                continue;
            pending.removeAll(key);
            // A key already present leaves pending. Its line is rewritten only when the entry is
            // not first in its list, and the rewrite leaves the entry alone in the value:
            // x-scheme-handler/a=other.desktop;wendrake-links.desktop; becomes
            // x-scheme-handler/a=wendrake-links.desktop;.
            const QStringList current = lines[i].mid(eq + 1).trimmed().split(QLatin1Char(';'), Qt::SkipEmptyParts);
            if (current.value(0) != desktopFile)
                lines[i] = key + QLatin1Char('=') + value;
        }
        // Keep the group's trailing blank lines after the new keys.
        qsizetype at = groupEnd;
        while (at > groupStart + 1 && lines[at - 1].trimmed().isEmpty())
            --at;
        for (const QString &key : pending)
            lines.insert(at++, key + QLatin1Char('=') + value);
    } else {
        // Without the group, a blank line separates it from earlier text. For empty input the
        // result is the header and one line per scheme, each ending in the entry name and ';'.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(group);
        for (const QString &key : pending)
            lines.append(key + QLatin1Char('=') + value);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool isInTemporaryFolder(const QString &path, const QStringList &temporary)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    for (const QString &folder : temporary) {
        if (folder.isEmpty())
            continue;
        // The path is compared as given and with links resolved; its resolved form is empty when
        // it does not exist and is then ignored. Each folder is tried cleaned and, when it exists,
        // resolved too, so a temporary folder reached through a symbolic link matches either way.
        QStringList forms{withTrailingSlash(QDir::cleanPath(folder))};
        if (const QString real = QFileInfo(folder).canonicalFilePath(); !real.isEmpty())
            forms.append(withTrailingSlash(real));
        for (const QString &form : forms)
            if (absolute.startsWith(form) || (!canonical.isEmpty() && canonical.startsWith(form)))
                return true;
    }
    return false;
}

QStringList temporaryFolders()
{
    QStringList folders{QDir::tempPath()};
    for (const char *name : {"TMPDIR", "TEMP", "TMP"})
        if (const QString value = qEnvironmentVariable(name); !value.isEmpty())
            folders.append(value);
    return folders;
}

XdgSchemeRegistration registerXdgSchemeHandler(const QString &executable, const QStringList &schemes,
                                               const XdgSchemeHandlerPaths &paths, const QStringList &temporary)
{
    XdgSchemeRegistration result;
    if (executable.isEmpty() || isInTemporaryFolder(executable, temporary)) {
        result.skipped = true;
        return result;
    }
    const QString entryPath = paths.applicationsDir + QLatin1Char('/') + QLatin1String(schemeHandlerDesktopFile);
    const QString entry = schemeHandlerDesktopEntry(executable, schemes);
    // A missing entry file reads as none and so is always written. Each file is rewritten only
    // when its text would change, so a repeated run writes nothing. The first failure stops the
    // run with its message in error, and a missing mimeapps.list is read as empty text.
    if (readText(entryPath) != entry) {
        if (auto error = writeText(entryPath, entry)) {
            result.error = error;
            return result;
        }
        result.entryWritten = true;
    }
    const QString current = readText(paths.mimeAppsList).value_or(QString());
    const QString next = withDefaultSchemeHandlers(current, QLatin1String(schemeHandlerDesktopFile), schemes);
    if (next != current) {
        if (auto error = writeText(paths.mimeAppsList, next)) {
            result.error = error;
            return result;
        }
        result.defaultsWritten = true;
    }
    return result;
}

} // namespace wendrake
